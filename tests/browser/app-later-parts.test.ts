// The parts of the page that start-up does not show come in their own script
// files, fetched when first needed (page/app/lazy.ts). Here every one of them
// is held back on its way to the page: start-up must not wait for them, and a
// first use that comes before its part must lose nothing of what the user did.
import { describe, expect, test } from 'vitest';
import type { Route } from 'playwright-core';
import { DIST_TEST, pageSuite, type Session } from './harness';
import { CONTROLLER_PAGE, openApp, toastText, type AppPage } from './app-support';

const LATER_PARTS =
  /\/assets\/(CommandPalette|HelpSheet|PropertiesPanel|PrintModal|CalibrationModal|exportFlows|importFlow|archive|zip)-[\w-]+\.js$/;

interface HeldApp extends AppPage {
  /** the later parts the page asked for so far */
  asked: string[];
  /** lets every held part through, and every later request at once */
  release(): Promise<void>;
}

async function openHeld(session: Session): Promise<HeldApp> {
  const asked: string[] = [];
  const held: Route[] = [];
  let open = false;
  const hold = async (route: Route) => {
    asked.push(new URL(route.request().url()).pathname);
    if (open) await route.continue();
    else held.push(route);
  };
  await session.context.route(LATER_PARTS, hold);
  const app = await openApp(session, {}, CONTROLLER_PAGE);
  await app.page.waitForFunction(() => window.__app?.canvasEditor != null);
  return {
    ...app,
    asked,
    async release() {
      open = true;
      await Promise.all(held.splice(0).map((r) => r.continue()));
    },
    async close() {
      await session.context.unroute(LATER_PARTS, hold);
      await app.close();
    },
  };
}

describe('the parts loaded on first use', () => {
  const suite = pageSuite(DIST_TEST, openHeld);

  test('start-up shows the new project without them and asks for them only after it has painted', async () => {
    const app = await suite.open();
    expect(await toastText(app.page)).toBe('New project created');
    expect(await app.page.locator('.page-tab').count()).toBe(1);
    // fetched in the background once the page has painted
    await expect.poll(() => app.asked.length).toBeGreaterThanOrEqual(9);
    await app.release();
  });

  test('the first key press opening the palette opens it once its part arrives, with the focus in its box', async () => {
    const app = await suite.open();
    const { page } = app;
    await page.mouse.move(600, 400);
    await page.keyboard.press('/');
    expect(await page.evaluate(() => window.__app!.commandPaletteOpen)).toBe(true);
    await page.waitForTimeout(100);
    expect(await page.locator('.command-palette').count()).toBe(0);
    await app.release();
    const input = page.locator('.command-palette input');
    await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.type('zoom 150');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.evaluate(() => window.__app!.zoomLevel)).toBe(150);
  });

  test.each([
    ['F1', '.command-help-modal'],
    ['Control+p', '[aria-labelledby="print-title"]'],
  ])('%s before its part has arrived shows %s once it has', async (key, shown) => {
    const app = await suite.open();
    const { page } = app;
    await page.mouse.move(600, 400);
    await page.keyboard.press(key);
    await page.waitForTimeout(100);
    expect(await page.locator(shown).count()).toBe(0);
    await app.release();
    await expect.poll(() => page.locator(shown).count()).toBe(1);
  });
});
