// Shared steps of the tests that mount one panel alone (pages/panels.html):
// opening it with its props, reading the events it raised, changing its props.
import type { Page } from 'playwright-core';
import { DIST_TEST, pageSuite, watchProblems, type PageProblems, type Session } from './harness';

/** One raised event: its name, its detail as JSON, whether the File menu was on screen. */
export type Recorded = [string, unknown, boolean];

export type PanelPage = Page & { problems: PageProblems };

async function mountPanel(session: Session, panel: string, props: Record<string, unknown> = {}): Promise<PanelPage> {
  const page = await session.context.newPage();
  const problems = await watchProblems(page);
  const query = new URLSearchParams({ panel, props: JSON.stringify(props) });
  await page.goto(`${session.server.url}/panels.html?${query}`);
  await page.waitForSelector('body[data-ready="true"]');
  return Object.assign(page, { problems });
}

/** One browser for the tests of a file; each test mounts its panel with `open` (see pageSuite). */
export function panelSuite(): { open(panel: string, props?: Record<string, unknown>): Promise<PanelPage> } {
  return pageSuite(DIST_TEST, mountPanel);
}

export const events = (page: Page) => page.evaluate(() => (window as unknown as { __events: Recorded[] }).__events);
export const names = async (page: Page) => (await events(page)).map((e) => e[0]);
export const setProps = (page: Page, patch: Record<string, unknown>) =>
  page.evaluate((p) => (window as unknown as { __panel: { set(p: unknown): void } }).__panel.set(p), patch);
