// The page's host client in Chromium, over the wire, against the fake host and
// real files in a temporary folder.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { mkdir, readFile, stat, writeFile } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { installFakeHost, type FakeHost, type FakeHostOptions } from './fakehost';
import { DIST_TEST, openSession, watchProblems, type PageProblems, type Session } from './harness';

const TRAVERSAL = 'cannot traverse directory, rewrite the path without the use of `../`';

/** Refused and malformed requests with the texts the real host gives (its tests read the same table). */
interface SharedRefusal {
  module: string;
  op: string;
  args: Record<string, unknown>;
  error: string;
}
/** Refused bulk transfers: status and text (key "right", "wrong" or "none"). */
interface SharedBulkRefusal {
  method: string;
  path: string;
  key: 'right' | 'wrong' | 'none';
  status: number;
  body: string;
}
const SHARED = JSON.parse(
  readFileSync(fileURLToPath(new URL('../host/bridge_refusals.json', import.meta.url)), 'utf8'),
) as { cases: SharedRefusal[]; bulk: SharedBulkRefusal[] };
const SHARED_REFUSALS = SHARED.cases;

/** The same sequence as testBytes in pages/host.ts. */
function testBytes(length: number, seed: number): Buffer {
  const out = Buffer.alloc(length);
  let x = seed >>> 0;
  for (let i = 0; i < length; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

type Outcome = { value?: unknown; hostError?: string; other?: string };

let session: Session;
let page: Page;
let host: FakeHost;
let problems: PageProblems;

beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});
afterEach(async () => {
  await page?.close();
  await host?.dispose();
});

async function openPage(opts: FakeHostOptions = {}): Promise<void> {
  page = await session.context.newPage();
  problems = await watchProblems(page);
  host = await installFakeHost(page, opts);
  await page.goto(session.server.url + '/host.html');
  await page.waitForSelector('body[data-ready="yes"]', { state: 'attached' });
}

/** Runs `window.t.host[name](...args)` in the page and reports how it ended. */
function call(name: string, ...args: unknown[]): Promise<Outcome> {
  return page.evaluate(
    ([n, a]) =>
      window.t.outcome(() =>
        (window.t.host as unknown as Record<string, (...x: unknown[]) => Promise<unknown>>)[n](...a),
      ),
    [name, args] as [string, unknown[]],
  );
}

describe('round trips', () => {
  test('dialogs answer from their queues, then the defaults, and log their arguments', async () => {
    const project = [{ name: 'Kestrovane Project', extensions: ['kestrovane'] }];
    await openPage({ dialogs: { ask: [true], open: ['/plans/a.pdf'], save: ['/out/p.kestrovane'] } });
    expect(await call('ask', 'Save changes?', { title: 'Unsaved', kind: 'warning' })).toEqual({ value: true });
    expect(await call('ask', 'Close anyway?', { title: 'Unsaved', kind: 'info' })).toEqual({ value: false });
    expect(await call('openDialog', { filters: project })).toEqual({ value: '/plans/a.pdf' });
    expect(await call('openDialog', { filters: project })).toEqual({ value: null });
    expect(await call('saveDialog', { filters: project, defaultPath: 'p.kestrovane' })).toEqual({
      value: '/out/p.kestrovane',
    });
    expect(await call('saveDialog', { filters: project })).toEqual({ value: null });
    expect(host.dialogLog.map((d) => d.op)).toEqual(['ask', 'ask', 'open', 'open', 'save', 'save']);
    expect(host.dialogLog[0].args).toEqual({
      message: 'Save changes?',
      title: 'Unsaved',
      kind: 'warning',
      okLabel: 'Yes',
      cancelLabel: 'No',
    });
    expect(host.dialogLog[4].args).toEqual({ filters: project, defaultPath: 'p.kestrovane' });
  });

  test('the local data folder is created, written into and found again', async () => {
    await openPage();
    const dir = (await call('localDataDir')).value as string;
    expect(dir).toBe(host.dataDir);
    expect(dir.endsWith('/')).toBe(true);
    expect(await call('localDataDir')).toEqual({ value: dir });
    expect(await call('exists', dir)).toEqual({ value: false });
    expect(await call('createDir', dir, { recursive: true })).toEqual({ value: null });
    expect(await call('createDir', dir, { recursive: true })).toEqual({ value: null }); // existing: no error
    expect((await stat(dir)).isDirectory()).toBe(true);
    const file = dir + 'kestrovane_print.pdf';
    await page.evaluate((p) => window.t.host.writeFile(p, new TextEncoder().encode('%PDF-1.3 fake')), file);
    expect(await readFile(file, 'utf8')).toBe('%PDF-1.3 fake');
    expect(await call('exists', file)).toEqual({ value: true });
    expect(await call('readTextFile', file)).toEqual({ value: '%PDF-1.3 fake' });
  });

  test('a 5 MB file crosses both ways byte-exact', async () => {
    await openPage();
    const file = host.path('big.bin');
    const size = 5 * 1024 * 1024;
    await page.evaluate(([p, n]) => window.t.host.writeFile(p, window.t.testBytes(n, 7)), [file, size] as const);
    const onDisk = await readFile(file);
    expect(onDisk.equals(testBytes(size, 7))).toBe(true);

    // replace it from Node with other bytes, then read back through the bridge
    const other = testBytes(size, 99);
    await writeFile(file, other);
    const seen = await page.evaluate(async (p) => {
      const bytes = await window.t.host.readFile(p);
      return { length: bytes.length, digest: await window.t.sha256(bytes) };
    }, file);
    expect(seen).toEqual({ length: size, digest: createHash('sha256').update(other).digest('hex') });
    // the bytes came by bulk transfer, not inside the answers
    expect(host.calls.filter((c) => c.module === 'fs').map((c) => c.op)).toEqual(['writeFile', 'readFile']);
  });

  test('focus, close and the system opener reach the host', async () => {
    await openPage();
    const file = host.path('report.pdf');
    await writeFile(file, 'x');
    expect(await call('focusWindow')).toEqual({ value: null });
    expect(host.focusCount).toBe(1);
    await call('readFile', file);
    expect(await call('openWithSystem', file)).toEqual({ value: null });
    expect(await call('openWithSystem', host.root)).toEqual({ value: null }); // the folder of a file read
    expect(await call('openWithSystem', 'https://example.org/help')).toEqual({ value: null });
    expect(host.opened).toEqual([file, host.root, 'https://example.org/help']);
    expect(host.closed).toBe(false);
    expect(await call('closeWindow')).toEqual({ value: null });
    expect(host.closed).toBe(true);
    expect(problems.errors).toEqual([]);
  });
});

describe('failures reject with the host text as HostError', () => {
  test.each<[string, (h: FakeHost) => [string, ...unknown[]], (h: FakeHost) => string | RegExp]>([
    [
      'reading a missing file',
      (h) => ['readTextFile', h.path('none.txt')],
      (h) => `path: ${h.path('none.txt')}: No such file or directory (os error 2)`,
    ],
    [
      'reading bytes of a missing file',
      (h) => ['readFile', h.path('none.bin')],
      (h) => `path: ${h.path('none.bin')}: No such file or directory (os error 2)`,
    ],
    [
      'writing into a missing folder',
      (h) => ['writeFile', h.path('no', 'f.bin'), new Uint8Array(0)],
      (h) => `path: ${h.path('no', 'f.bin')}: No such file or directory (os error 2)`,
    ],
    [
      'creating an existing folder without recursive',
      (h) => ['createDir', h.root],
      (h) => `path: ${h.root}: File exists (os error 17)`,
    ],
    ['a ".." component', (h) => ['readTextFile', h.path('sub') + '/../x.txt'], () => TRAVERSAL],
    ['opening a path never written or read', (h) => ['openWithSystem', h.path('other.pdf')], () => /opener/],
    ['opening "mailto:" with nothing after it', () => ['openWithSystem', 'mailto:'], () => /opener/],
  ])('%s', async (_name, request, text) => {
    await openPage();
    const [name, ...args] = request(host);
    // writeFile takes bytes, which cannot cross page.evaluate as such
    const result =
      name === 'writeFile'
        ? await page.evaluate(
            (p) => window.t.outcome(() => window.t.host.writeFile(p, new Uint8Array(3))),
            args[0] as string,
          )
        : await call(name, ...args);
    const expected = text(host);
    if (typeof expected === 'string') expect(result).toEqual({ hostError: expected });
    else expect(result.hostError).toMatch(expected);
    expect(host.opened).toEqual([]);
  });

  test('a ".." write is refused before any file is touched, while a name beginning with two dots is a name', async () => {
    await openPage();
    await mkdir(host.path('sub'));
    const result = await page.evaluate(
      (p) => window.t.outcome(() => window.t.host.writeFile(p, new Uint8Array([1]))),
      host.path('sub') + '/../escaped.bin',
    );
    expect(result).toEqual({ hostError: TRAVERSAL });
    expect(existsSync(host.path('escaped.bin'))).toBe(false);
    await page.evaluate((p) => window.t.host.writeFile(p, new Uint8Array([1])), host.path('..dots.bin'));
    expect(await readFile(host.path('..dots.bin'))).toEqual(Buffer.from([1]));
  });
});

/** Sends one request in the wire form straight from the page and returns its answer. */
function rawCall(module: string, op: string, args: Record<string, unknown>): Promise<unknown> {
  return page.evaluate(
    ([m, o, a]) =>
      new Promise((resolve) => {
        const id = 900_000 + Math.floor(Math.random() * 1000);
        const onAnswer = (e: Event): void => {
          const answer = JSON.parse((e as CustomEvent<string>).detail) as { id: number };
          if (answer.id !== id) return;
          document.removeEventListener('kestrovane:response', onAnswer);
          resolve(answer);
        };
        document.addEventListener('kestrovane:response', onAnswer);
        const request = { key: window.__KESTROVANE__?.key, id, module: m, op: o, args: a };
        document.dispatchEvent(new CustomEvent('kestrovane:request', { detail: JSON.stringify(request) }));
      }),
    [module, op, args] as [string, string, Record<string, unknown>],
  );
}

describe('the fake host refuses as the real host does', () => {
  test('every row of the shared refusal table gets its exact text and changes nothing', async () => {
    await openPage();
    const seen: { request: string; answer: unknown }[] = [];
    for (const c of SHARED_REFUSALS) {
      seen.push({
        request: `${c.module}.${c.op} ${JSON.stringify(c.args)}`,
        answer: await rawCall(c.module, c.op, c.args),
      });
    }
    expect(seen).toEqual(
      SHARED_REFUSALS.map((c) => ({
        request: `${c.module}.${c.op} ${JSON.stringify(c.args)}`,
        answer: expect.objectContaining({ ok: false, error: c.error }),
      })),
    );
    expect(host.dialogLog).toEqual([]);
    expect(host.opened).toEqual([]);
    expect(host.focusCount + host.closeCount).toBe(0);
  });

  test("refused bulk transfers get the real host's statuses and texts", async () => {
    await openPage();
    const answers = await page.evaluate(
      async ([rows, key]) =>
        Promise.all(
          rows.map(async (row) => {
            const headers: Record<string, string> = {};
            if (row.key !== 'none') headers['X-Kestrovane-Key'] = row.key === 'right' ? key : 'nope';
            const res = await fetch(row.path, {
              method: row.method,
              headers,
              body: row.method === 'POST' ? new Uint8Array([1]) : undefined,
            });
            return { status: res.status, body: await res.text() };
          }),
        ),
      [SHARED.bulk, host.key] as [SharedBulkRefusal[], string],
    );
    expect(answers).toEqual(SHARED.bulk.map((row) => ({ status: row.status, body: row.body })));
  });

  test("window queries, listing and emitted events answer in the real host's shapes", async () => {
    await openPage();
    await mkdir(host.path('folder'));
    await writeFile(host.path('file.txt'), 'x');
    const value = async (m: string, o: string, a: Record<string, unknown> = {}) =>
      ((await rawCall(m, o, a)) as { value: unknown }).value;
    expect(await value('window', 'theme')).toMatch(/^(light|dark)$/);
    expect(await value('window', 'primaryMonitor')).toMatchObject({ size: { width: expect.any(Number) } });
    expect(await value('window', 'innerSize', { label: 'main' })).toEqual({ width: 1200, height: 800 });
    expect(await value('fs', 'readDir', { path: host.root })).toEqual(
      expect.arrayContaining([
        { name: 'folder', isDirectory: true, isFile: false, isSymlink: false },
        { name: 'file.txt', isDirectory: false, isFile: true, isSymlink: false },
      ]),
    );
    const id = await value('event', 'listen', { event: 'plan-saved' });
    await page.evaluate(() => {
      (window as unknown as { seen: unknown[] }).seen = [];
      document.addEventListener('kestrovane:event', (e) =>
        (window as unknown as { seen: unknown[] }).seen.push(JSON.parse((e as CustomEvent<string>).detail)),
      );
    });
    expect(await value('event', 'emit', { event: 'plan-saved', payload: { n: 1 } })).toBeNull();
    expect(await page.evaluate(() => (window as unknown as { seen: unknown[] }).seen)).toEqual([
      { event: 'plan-saved', id, payload: { n: 1 } },
    ]);
    expect(host.closeListeners).toEqual([]);
  });
});

describe('close requests', () => {
  test('without a listener the close closes the window at once', async () => {
    await openPage();
    expect(await host.fireCloseRequest()).toBe('closed');
    expect(host.closed).toBe(true);
  });

  test('a listener that does not prevent lets the page close the window', async () => {
    await openPage();
    await page.evaluate(() => window.t.listenForClose(false));
    expect(host.closeListeners).toHaveLength(1);
    expect(await host.fireCloseRequest()).toBe('page');
    await expect.poll(() => host.closed).toBe(true);
    expect(host.closeCount).toBe(1);
    expect(await page.evaluate(() => window.t.closeRequests.length)).toBe(1);
  });

  test('a listener that prevents keeps the window open until the page closes it', async () => {
    await openPage();
    await page.evaluate(() => window.t.listenForClose(true));
    await host.fireCloseRequest();
    await host.fireCloseRequest();
    await expect.poll(() => page.evaluate(() => window.t.closeRequests.length)).toBe(2);
    await call('focusWindow'); // a close the handler let through would have gone first
    expect(host.closed).toBe(false);
    await call('closeWindow');
    expect(host.closed).toBe(true);
    expect(host.closeCount).toBe(1);
  });
});
