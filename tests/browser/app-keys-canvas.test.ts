// What the keys finish and cancel on the canvas, seen on its pixels: the
// polygon being drawn and a calibration being picked.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { drawLine } from './app-support';
import { isBackground, keysSuite, message, pixel, state } from './keys-support';

const suite = keysSuite();
const openApp = () => suite.open();

describe('what the keys finish and cancel on the canvas', () => {
  async function polygonPoints(page: Page, points: [number, number][]) {
    await page.keyboard.press('p');
    for (const [x, y] of points) {
      await page.mouse.move(x, y, { steps: 3 });
      await page.mouse.down();
      await page.mouse.up();
    }
  }
  const triangle: [number, number][] = [
    [400, 200],
    [600, 200],
    [500, 350],
  ];

  test('Enter finishes the polygon being drawn', async () => {
    const app = await openApp();
    const { page } = app;
    await polygonPoints(page, triangle);
    await page.keyboard.press('Enter');
    await expect
      .poll(() => page.evaluate(() => window.__app!.currentPage!.shapes.map((s) => s.type)))
      .toEqual(['polygon']);
    expect((await state(page)).unsaved).toBe(true);
  });

  test('Escape cancels it: its vertices leave the screen and Enter then finishes nothing', async () => {
    const app = await openApp();
    const { page } = app;
    await polygonPoints(page, triangle);
    await page.mouse.move(700, 500);
    await expect.poll(async () => isBackground(await pixel(page, 400, 200))).toBe(false);
    await page.keyboard.press('Escape');
    await expect.poll(async () => isBackground(await pixel(page, 400, 200))).toBe(true);
    await page.keyboard.press('Enter');
    await page.waitForTimeout(200);
    expect((await state(page)).shapes).toBe(0);
  });

  test('Ctrl+Z takes back the last vertex without a toast, then the last step with one', async () => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [300, 500], [500, 500]);
    await page.mouse.move(700, 600);
    await expect.poll(async () => (await state(page)).shapes).toBe(1);
    await page.evaluate(() => window.__app!.showToast('-'));
    await polygonPoints(page, triangle);
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    expect(await message(page)).toBe('-');
    expect((await state(page)).shapes).toBe(1);
    await page.keyboard.press('Control+z');
    await expect.poll(() => message(page)).toBe('Undo');
    expect((await state(page)).shapes).toBe(0);
  });

  test('a polygon left unfinished when the page changes is cancelled by Escape on the other page', async () => {
    const app = await openApp();
    const { page } = app;
    await page.click('.page-tab-add');
    await polygonPoints(page, triangle);
    await page.locator('.page-tab').first().click();
    await page.mouse.move(700, 500);
    await expect.poll(() => page.evaluate(() => window.__app!.activePageIndex)).toBe(0);
    await page.keyboard.press('Escape');
    await expect.poll(async () => isBackground(await pixel(page, 400, 200))).toBe(true);
    await page.keyboard.press('Enter');
    await page.waitForTimeout(200);
    expect((await state(page)).shapes).toBe(0);
  });

  test('Escape in the middle of a drag ends the shape and the selection sweep, which then selects nothing', async () => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [450, 300], [550, 300]);
    await expect.poll(async () => (await state(page)).shapes).toBe(1);
    await page.mouse.click(900, 600);
    // the sweep's rectangle is drawn on the surface's top layer
    const sweepShown = () =>
      page.evaluate(() => {
        const top = document.querySelector<HTMLCanvasElement>('.canvas-container canvas.upper-canvas')!;
        const ratio = top.width / top.getBoundingClientRect().width;
        const at = (x: number, y: number) =>
          top.getContext('2d')!.getImageData(Math.floor(x * ratio), Math.floor(y * ratio), 1, 1).data[3]!;
        return [at(420, 280), at(650, 420)];
      });
    await page.keyboard.press('r');
    await expect.poll(async () => (await state(page)).tool).toBe('rectangle');
    await page.mouse.move(400, 250, { steps: 3 });
    await page.mouse.down();
    await page.mouse.move(600, 400, { steps: 6 });
    expect((await sweepShown())[0]).toBeGreaterThan(0);
    await page.keyboard.press('Escape');
    await page.mouse.move(700, 450, { steps: 6 });
    expect(await sweepShown()).toEqual([0, 0]);
    await page.mouse.up();
    // neither the drawn rectangle nor the line the sweep went over
    expect(
      await page.evaluate(() =>
        (window.__app!.canvasEditor as unknown as { hasActiveSelection(): boolean }).hasActiveSelection(),
      ),
    ).toBe(false);
    expect(await page.evaluate(() => window.__app!.selectedShape)).toBeNull();
    expect((await state(page)).shapes).toBe(1);
  });

  test('Escape during calibration picking ends it and removes point A\u2019s mark', async () => {
    const app = await openApp();
    const { page } = app;
    await page.getByTitle('Calibrate Scale').click();
    await page.mouse.move(450, 250, { steps: 3 });
    await page.mouse.down();
    await page.mouse.up();
    await page.mouse.move(700, 500);
    await expect.poll(async () => isBackground(await pixel(page, 450, 250))).toBe(false);
    await page.keyboard.press('Escape');
    await expect.poll(async () => isBackground(await pixel(page, 450, 250))).toBe(true);
    expect(await page.evaluate(() => window.__app!.isCalibrating)).toBe(false);
    // the next click is no calibration point
    await page.mouse.click(600, 300);
    await page.waitForTimeout(200);
    expect(await page.locator('[role="dialog"]').count()).toBe(0);
  });
});
