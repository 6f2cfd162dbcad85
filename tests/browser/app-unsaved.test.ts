import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST } from './harness';
import { appSuite, calibrate, CONTROLLER_PAGE, drawLine, showPage, waitForToastSeen } from './app-support';

const dot = (page: Page) => page.getByTitle('Unsaved changes');

/** The line from (300, 200) to (700, 200), dragged by its middle 150 px down. */
async function dragFirstLine(page: Page) {
  await page.mouse.move(500, 200);
  await page.mouse.down();
  await page.mouse.move(500, 280, { steps: 5 });
  await page.mouse.move(500, 350, { steps: 5 });
  await page.mouse.up();
}

const firstLineY = (page: Page) =>
  page.evaluate(() => {
    const s = window.__app!.currentPage!.shapes.find((x) => x.id === 'shape_1_a');
    return s?.type === 'line' ? Math.round(s.start.y) : null;
  });

const shapesOnPage = (page: Page) =>
  page.evaluate(() => window.__app!.currentPage!.shapes.map((s) => [s.type, s.unit, Math.round(s.measurement)]));

describe('the unsaved mark', () => {
  const suite = appSuite(DIST_TEST);

  test('drawing a line marks the project unsaved, on a page without and with calibration', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page } = app;
    await waitForToastSeen(page, 'New project created');
    await drawLine(page, [400, 300], [600, 300]);
    await expect.poll(() => shapesOnPage(page)).toEqual([['line', 'm', 200]]);
    expect(await dot(page).count()).toBe(1);
    // the canvas handed the tool back to select
    expect(await page.evaluate(() => window.__app!.currentTool)).toBe('select');

    // a second page, calibrated at 200 px = 10 m; the calibration leaves the mark clean
    await page.click('.page-tab-add');
    await page.evaluate(() => window.__app!.markSaved());
    await calibrate(page, [300, 500], [500, 500]);
    expect(await dot(page).count()).toBe(0);
    // the status bar's scale follows the page's new calibration
    expect(await page.getByText('Not calibrated').count()).toBe(0);
    await drawLine(page, [400, 300], [800, 300]);
    await expect.poll(() => shapesOnPage(page)).toEqual([['line', 'm', 20]]);
    expect(await dot(page).count()).toBe(1);
  });

  test.each([
    [false, 0],
    [true, 1],
  ])('dragging a shape on a page with calibration %s gives %i unsaved dots', async (calibrated, dots) => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page } = app;
    await showPage(app, { picture: false, calibrated });
    expect(await dot(page).count()).toBe(0);
    await dragFirstLine(page);
    // the drag went through: the canvas holds the line lower down
    await expect
      .poll(() =>
        page.evaluate(() =>
          window.__app!.canvasEditor!.getAllShapes().map((s) => s.type === 'line' && Math.round(s.start.y)),
        ),
      )
      .toEqual([350, 300]);
    await page.waitForTimeout(100);
    expect(await dot(page).count()).toBe(dots);
    // either way the history step brought the moved line into the page
    expect(await firstLineY(page)).toBe(350);
  });
});
