// Shared steps of the application's browser tests: a page of the built
// program with the fake host installed and its problems watched.
import type { Page } from 'playwright-core';
import { installFakeHost, type FakeHost, type FakeHostOptions } from './fakehost';
import { watchProblems, type PageProblems, type Session } from './harness';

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
