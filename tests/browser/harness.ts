// Shared set-up for the browser tests: a small static server that answers like
// the host does (security policy header, a fresh style nonce per HTML answer,
// fallback to index.html), and Debian's Chromium driven by playwright-core.
import { createServer, type Server } from 'node:http';
import { readFile, stat } from 'node:fs/promises';
import { randomBytes } from 'node:crypto';
import { extname, join, resolve, sep } from 'node:path';
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';

export const REPO = resolve(import.meta.dirname, '../..');
export const DIST = join(REPO, 'dist');
export const DIST_TEST = join(REPO, 'dist-test');

/** The configured policy of the page; the server adds the style nonce as the host does. */
export const POLICY =
  "default-src 'self'; img-src 'self' data: blob:; script-src 'self' 'unsafe-eval' blob:; " +
  "worker-src 'self' blob:; style-src 'self' 'unsafe-inline';";

const STYLE_NONCE = '__KESTROVANE_STYLE_NONCE__';

const MEDIA: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.mjs': 'text/javascript',
  '.css': 'text/css',
  '.ico': 'image/vnd.microsoft.icon',
  '.png': 'image/png',
  '.jpg': 'image/jpeg',
  '.json': 'application/json',
  '.pdf': 'application/pdf',
};

function policyWithNonces(nonces: string[]): string {
  return POLICY.replace(
    "style-src 'self' 'unsafe-inline';",
    `style-src 'self' 'unsafe-inline' ${nonces.map((n) => `'nonce-${n}'`).join(' ')};`,
  );
}

export interface StaticServer {
  url: string;
  close(): Promise<void>;
}

/** Serves `dir` on a free loopback port. */
export async function startStaticServer(dir: string): Promise<StaticServer> {
  const root = resolve(dir);
  const server: Server = createServer(async (req, res) => {
    try {
      let path = decodeURIComponent((req.url ?? '/').split(/[?#]/)[0]);
      if (path.endsWith('/')) path += 'index.html';
      let file = resolve(join(root, path));
      if (!file.startsWith(root + sep)) file = join(root, 'index.html');
      const found = await stat(file)
        .then((s) => s.isFile())
        .catch(() => false);
      if (!found) file = join(root, 'index.html');
      let body: Buffer | string = await readFile(file);
      const type = MEDIA[extname(file)] ?? 'application/octet-stream';
      const headers: Record<string, string> = { 'Content-Type': type, 'Cache-Control': 'no-store' };
      if (type === 'text/html') {
        const nonces: string[] = [];
        body = body.toString('utf8').replaceAll(STYLE_NONCE, () => {
          const n = randomBytes(8).readBigUInt64BE().toString();
          nonces.push(n);
          return n;
        });
        headers['Content-Security-Policy'] = policyWithNonces(nonces);
      } else if (type === 'text/javascript') {
        headers['Content-Security-Policy'] = POLICY;
      }
      res.writeHead(200, headers);
      res.end(body);
    } catch (err) {
      res.writeHead(500, { 'Content-Type': 'text/plain' });
      res.end(String(err));
    }
  });
  await new Promise<void>((ok) => server.listen(0, '127.0.0.1', ok));
  const addr = server.address();
  if (addr === null || typeof addr === 'string') throw new Error('server has no port');
  return {
    url: `http://127.0.0.1:${addr.port}`,
    close: () => new Promise<void>((ok) => server.close(() => ok())),
  };
}

export const CHROMIUM_ARGS = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

export async function launchBrowser(): Promise<Browser> {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: CHROMIUM_ARGS,
  });
}

/** Console errors, page errors and security-policy violations seen by a page. */
export interface PageProblems {
  errors: string[];
  violations: string[];
}

/**
 * Collects problems from the first script on. Violations are caught by a
 * listener installed before the page's own scripts run.
 */
export async function watchProblems(page: Page): Promise<PageProblems> {
  const problems: PageProblems = { errors: [], violations: [] };
  page.on('console', (msg) => {
    if (msg.type() === 'error') problems.errors.push(msg.text());
  });
  page.on('pageerror', (err) => problems.errors.push(String(err)));
  await page.exposeFunction('__reportViolation', (text: string) => problems.violations.push(text));
  await page.addInitScript(() => {
    document.addEventListener('securitypolicyviolation', (e) => {
      const w = window as unknown as { __reportViolation?: (t: string) => void };
      w.__reportViolation?.(`${e.violatedDirective} ${e.blockedURI} ${e.sourceFile}:${e.lineNumber}`);
    });
  });
  return problems;
}

export interface Session {
  browser: Browser;
  context: BrowserContext;
  server: StaticServer;
  close(): Promise<void>;
}

/** A browser and a server for `dir` (DIST or DIST_TEST), with a viewport of the window's size. */
export async function openSession(dir: string, viewport = { width: 1200, height: 800 }): Promise<Session> {
  const [browser, server] = await Promise.all([launchBrowser(), startStaticServer(dir)]);
  const context = await browser.newContext({ viewport });
  return {
    browser,
    context,
    server,
    async close() {
      await context.close();
      await browser.close();
      await server.close();
    },
  };
}

/** A page a suite's test opens: its problems are checked once it is closed. */
export interface WatchedPage {
  problems: PageProblems;
  close(): Promise<void>;
}

/**
 * One browser and server for the tests of a describe block (or a file),
 * serving `dir`. Each test opens its page with `open`, which hands the session
 * to `opener`; after the test the page is closed and must have had no errors
 * and no policy violations.
 */
export function pageSuite<A extends unknown[], P extends WatchedPage>(
  dir: string,
  opener: (session: Session, ...args: A) => Promise<P>,
): { open(...args: A): Promise<P> } {
  let session: Session | undefined;
  let opened: P | undefined;
  beforeAll(async () => {
    session = await openSession(dir);
  });
  afterEach(async () => {
    const done = opened;
    opened = undefined;
    if (!done) return;
    await done.close();
    expect(done.problems).toEqual({ errors: [], violations: [] });
  });
  afterAll(async () => {
    await session?.close();
  });
  return {
    async open(...args) {
      opened = await opener(session!, ...args);
      return opened;
    },
  };
}
