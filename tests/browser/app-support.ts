// Shared steps of the application's browser tests: a page of the built
// program with the fake host installed and its problems watched.
import { afterAll, afterEach, beforeAll, expect } from 'vitest';
import type { Page } from 'playwright-core';
import { installFakeHost, type FakeHost, type FakeHostOptions } from './fakehost';
import { openSession, watchProblems, type PageProblems, type Session } from './harness';

export interface AppPage {
  page: Page;
  host: FakeHost;
  problems: PageProblems;
  close(): Promise<void>;
}

/** Opens `path` of the session's server with a fake host and waits for the first page tab. */
export async function openApp(session: Session, opts: FakeHostOptions = {}, path = '/'): Promise<AppPage> {
  const page = await session.context.newPage();
  const problems = await watchProblems(page);
  const host = await installFakeHost(page, opts);
  await page.goto(session.server.url + path);
  await page.waitForSelector('.page-tab');
  return {
    page,
    host,
    problems,
    async close() {
      await page.close();
      await host.dispose();
    },
  };
}

/** The names on the page tabs, in order, and which tab is marked current. */
export async function tabs(page: Page): Promise<{ names: string[]; active: number }> {
  return page.$$eval('.page-tab', (els) => ({
    names: els.map((e) => e.querySelector('.page-tab-name')?.textContent ?? ''),
    active: els.findIndex((e) => e.classList.contains('active')),
  }));
}

export async function toastText(page: Page): Promise<string | null> {
  return page.locator('.toast').textContent({ timeout: 1000 }).catch(() => null);
}

/**
 * One browser and server for the tests of a describe block, serving `dir`.
 * Each test opens its page with `open`; after the test the page must have had
 * no errors and no policy violations, and it is closed.
 */
export function appSuite(dir: string): { open(opts?: FakeHostOptions, path?: string): Promise<AppPage> } {
  let session: Session | undefined;
  let app: AppPage | undefined;
  beforeAll(async () => {
    session = await openSession(dir);
  });
  afterEach(async () => {
    const done = app;
    app = undefined;
    if (!done) return;
    await done.close();
    expect(done.problems).toEqual({ errors: [], violations: [] });
  });
  afterAll(async () => {
    await session?.close();
  });
  return {
    async open(opts = {}, path = '/') {
      app = await openApp(session!, opts, path);
      return app;
    },
  };
}
