// Every line of the command palette typed for real in Chromium, with the
// usage and unknown-command lines.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { drawLine } from './app-support';
import { keysSuite, message, selectFirst, state, type App } from './keys-support';

const suite = keysSuite();
const openApp = () => suite.open();

describe('the command palette', () => {
  async function run(app: App, line: string) {
    const { page } = app;
    // a mark in the toast's message, so that each answer is seen as new
    await page.evaluate(() => window.__app!.showToast('-'));
    await page.keyboard.press('/');
    const input = page.locator('.command-palette input');
    await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.type(line);
    await page.keyboard.press('Enter');
    await expect.poll(async () => (await state(page)).palette).toBe(false);
  }
  const zoomShown = (page: Page) => page.evaluate(() => window.__app!.zoomLevel);

  test.each([
    ['export', 'Usage: export pdf/png/csv'],
    ['export svg', 'Usage: export pdf/png/csv'],
    ['zoom 5', 'Usage: zoom fit | zoom 100 | zoom 150'],
    ['zoom 600', 'Usage: zoom fit | zoom 100 | zoom 150'],
    ['zoom  150', 'Usage: zoom fit | zoom 100 | zoom 150'],
    ['page', 'Usage: page add | page dup | page del'],
    ['page del', 'Cannot delete the only page'],
    ['tags', 'Unknown command: /tags. Try /zoom 150, /page add, /tags, /selfcheck'],
    ['', 'Unknown command: /. Try /zoom 150, /page add, /tags, /selfcheck'],
    ['/zoom 150', 'Unknown command: //zoom 150. Try /zoom 150, /page add, /tags, /selfcheck'],
    ['Hello There', 'Unknown command: /Hello There. Try /zoom 150, /page add, /tags, /selfcheck'],
    ['check', '✅ Self-check OK (0 shapes)'],
    ['selfcheck', '✅ Self-check OK (0 shapes)'],
    ['cal', 'Click 2 points on known distance'],
    ['calibrate', 'Click 2 points on known distance'],
    ['new', 'New project created'],
    ['page add', 'New page added'],
    ['page dup', 'Duplicated "Page 1"'],
  ])('%j answers %j', async (line, answer) => {
    const app = await openApp();
    await run(app, line);
    await expect.poll(() => message(app.page)).toBe(answer);
  });

  test('the window regaining the focus leaves the typing in the palette where it is', async () => {
    const { page } = await openApp();
    await page.keyboard.press('/');
    const input = page.locator('.command-palette input');
    await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
    await page.keyboard.type('zo');
    // the wake-up after a regained focus comes 100 ms later
    await page.evaluate(() => window.dispatchEvent(new FocusEvent('focus')));
    await page.waitForTimeout(400);
    await page.keyboard.type('om 150');
    expect(await input.inputValue()).toBe('zoom 150');
    expect(await input.evaluate((e) => e === document.activeElement)).toBe(true);
  });

  test('zoom to a level, to fit and back to 100 %', async () => {
    const app = await openApp();
    const { page } = app;
    await run(app, 'ZOOM 150');
    await expect.poll(() => zoomShown(page)).toBe(150);
    await run(app, 'zoom 100');
    await expect.poll(() => zoomShown(page)).toBe(100);
    await run(app, 'zoom 250%');
    await expect.poll(() => zoomShown(page)).toBe(250);
    await run(app, 'zoom reset');
    await expect.poll(() => zoomShown(page)).toBe(100);
    await run(app, 'zoom fit');
    await expect.poll(() => page.evaluate(() => window.__app!.canvasEditor!.getZoomLevel())).toBeGreaterThan(0);
  });

  test('page dup and page del work on the current page; undo, redo and clear on its shapes', async () => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [400, 300], [600, 300]);
    await page.mouse.move(600, 450);
    await run(app, 'undo');
    await expect.poll(() => message(page)).toBe('Undo');
    expect((await state(page)).shapes).toBe(0);
    await run(app, 'redo');
    await expect.poll(() => message(page)).toBe('Redo');
    expect((await state(page)).shapes).toBe(1);
    app.host.dialogs.ask.push(true);
    await run(app, 'clear');
    await expect.poll(() => message(page)).toBe('Canvas cleared');
    expect(app.host.dialogLog.at(-1)).toMatchObject({ op: 'ask' });
    expect((await state(page)).shapes).toBe(0);
    // the focus recovery after the question gives the body the focus again 500 ms later
    await page.waitForTimeout(600);
    await run(app, 'page dup');
    await expect.poll(async () => (await state(page)).pages).toBe(2);
    expect(await page.evaluate(() => window.__app!.activePageIndex)).toBe(0);
    app.host.dialogs.ask.push(true);
    await run(app, 'page delete');
    await expect.poll(() => message(page)).toBe('Page deleted');
    expect((await state(page)).pages).toBe(1);
  });

  test('opacity sets the selected shape\u2019s opacity without the unsaved mark; out of range or unselected, nothing', async () => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [400, 300], [600, 300]);
    await page.mouse.click(600, 650);
    const opacity = () => page.evaluate(() => window.__app!.canvasEditor!.getAllShapes()[0]!.opacity ?? null);
    await run(app, 'opacity 50');
    await page.waitForTimeout(100);
    expect(await opacity()).not.toBe(0.5);
    await selectFirst(page);
    await page.evaluate(() => {
      window.__app!.hasUnsavedChanges = false;
    });
    await run(app, 'opacity 150');
    await run(app, 'opacity 50');
    await expect.poll(opacity).toBe(0.5);
    expect((await state(page)).unsaved).toBe(false);
  });

  test.each([
    // the PDF answers an empty page with its own message; the others are given a shape and reach their save dialog
    ['export pdf', 'quickExportPDF', false],
    ['export png', 'quickExportPNG', true],
    ['export csv', 'quickExportCSV', true],
    ['export region', 'quickExportRegion', true],
  ] as const)(
    '%j reaches %s',
    async (line, handler, withShape) => {
      const app = await openApp();
      if (withShape) await drawLine(app.page, [400, 300], [600, 300]);
      const before = app.host.dialogLog.length;
      await run(app, line);
      await expect
        .poll(
          async () =>
            app.logs.some((l) => l.includes(handler)) ||
            app.host.dialogLog.length > before ||
            (await message(app.page)) !== '-',
        )
        .toBe(true);
    },
    120_000,
  );
});
