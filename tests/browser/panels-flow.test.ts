// The whole page in Chromium: the road of one measurement from the tool panel
// through a calibration to the status bar and the layer panel, the layer
// panel's commands followed by the canvas, and the File menu reaching the
// controller.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST } from './harness';
import { appSuite, surfacePixel, waitForToastSeen, type AppPage } from './app-support';

const suite = appSuite(DIST);

interface App extends AppPage {
  logs: string[];
  /** top-left corner of the canvas in the window */
  origin: { x: number; y: number };
}

async function openApp(): Promise<App> {
  const app = await suite.open();
  const logs: string[] = [];
  app.page.on('console', (m) => logs.push(m.text()));
  await waitForToastSeen(app.page, 'New project created');
  const box = await app.page.locator('.canvas-container canvas').last().boundingBox();
  return { ...app, logs, origin: { x: box!.x, y: box!.y } };
}

/** Moves the pointer in a few steps, as a hand does, so the canvas sees the way. */
async function moveTo(page: Page, x: number, y: number) {
  await page.mouse.move(x, y, { steps: 5 });
}

/** Clicks at canvas pixel (x, y) (the view starts unzoomed and unpanned). */
async function clickCanvas(app: App, x: number, y: number) {
  await moveTo(app.page, app.origin.x + x, app.origin.y + y);
  await app.page.mouse.down();
  await app.page.mouse.up();
}

async function drag(app: App, from: [number, number], to: [number, number]) {
  await moveTo(app.page, app.origin.x + from[0], app.origin.y + from[1]);
  await app.page.mouse.down();
  await app.page.mouse.move(app.origin.x + to[0], app.origin.y + to[1], { steps: 10 });
  await app.page.mouse.up();
}

/** The colour the canvas shows at canvas pixel (x, y), read from the drawing surface. */
const pixel = (app: App, x: number, y: number) => surfacePixel(app.page, x, y);

const isAccent = ([r, g, b]: number[]) => r! > 200 && g! > 130 && b! < 100;
const isCyan = ([r, g, b]: number[]) => r! < 80 && g! > 200 && b! > 200;
const isBackground = ([r, g, b]: number[]) => r === 34 && g === 34 && b === 34;

async function pickTool(app: App, title: string) {
  await moveTo(app.page, 5, 300); // the tool panel opens at the left edge
  await app.page.getByRole('region', { name: 'Tools panel' }).getByTitle(title).click();
}

/** Opens the layer panel by going to the right edge. */
async function layers(app: App) {
  const width = app.page.viewportSize()!.width;
  await moveTo(app.page, width - 5, 300);
  const panel = app.page.getByRole('region', { name: 'Layers panel' });
  await expect.poll(async () => (await panel.boundingBox())!.x).toBe(width - 280);
  return panel;
}

const readout = (app: App) => app.page.locator('.status-bar .readout');

async function calibrate500pxAs5m(app: App) {
  const { page } = app;
  await page.getByTitle('Calibrate Scale').click();
  await page.locator('.toast', { hasText: 'Click 2 points on known distance' }).waitFor();
  await clickCanvas(app, 300, 300);
  await page.locator('.toast', { hasText: 'Point A set. Click Point B.' }).waitFor();
  await clickCanvas(app, 800, 300);
  await expect.poll(() => page.locator('.measured').textContent()).toBe('Pixel distance measured: 500.0 px');
  await page.locator('#distance').fill('5');
  await page.getByRole('button', { name: 'Apply Calibration' }).click();
  await page.locator('.toast', { hasText: 'Scale calibrated' }).waitFor();
  expect(await page.locator('#calibration-title').count()).toBe(0);
  expect(await page.locator('.status-bar .scale-box').innerText()).toBe('1 m = 100.0 px');
}

describe('the road of one measurement', () => {
  test('calibrated 500 px = 5 m, a 250 px line reads 2.50 m in the status bar and 2.5m in the layer panel', async () => {
    const app = await openApp();
    const { page } = app;
    expect(await page.locator('.status-bar .scale-box').innerText()).toBe('Not calibrated');
    expect(await page.locator('.status-bar .zoom').innerText()).toBe('100%');
    await calibrate500pxAs5m(app);
    // applying a calibration does not mark the project unsaved
    expect(await page.getByTitle('Unsaved changes').count()).toBe(0);

    await pickTool(app, 'Line (L)');
    await expect.poll(() => page.locator('.status-bar .tool-indicator').innerText()).toBe('LINE');
    await drag(app, [300, 450], [550, 450]);
    await expect.poll(() => page.locator('.status-bar .tool-indicator').innerText()).toBe('SELECT');
    expect(await page.getByTitle('Unsaved changes').count()).toBe(1);
    // clear the selection, so that the row click below is what reports the line
    await clickCanvas(app, 600, 650);

    const panel = await layers(app);
    const row = panel.locator('.layer-row');
    await expect.poll(() => row.count()).toBe(1);
    expect(await row.locator('.value').innerText()).toBe('2.5m');
    await row.locator('.name').click();
    await expect.poll(() => readout(app).textContent()).toBe('Len: 2.50 m');
  });

  test('a line drawn before the calibration shows its rescaled value at once', async () => {
    const app = await openApp();
    await pickTool(app, 'Line (L)');
    await drag(app, [300, 450], [550, 450]);
    await clickCanvas(app, 600, 650); // the row click below selects it again
    const panel = await layers(app);
    await expect.poll(() => panel.locator('.layer-row .value').first().textContent()).toBe('250.0m');
    await calibrate500pxAs5m(app);
    const again = await layers(app);
    await expect.poll(() => again.locator('.layer-row .value').first().textContent()).toBe('2.5m');
    await again.locator('.layer-row .name').first().click();
    await expect.poll(() => readout(app).textContent()).toBe('Len: 2.50 m');
  });

  test('a distance so large or small that the values would overflow is refused and no value is lost', async () => {
    const app = await openApp();
    const { page } = app;
    await pickTool(app, 'Rectangle (R)');
    await drag(app, [300, 400], [500, 500]);
    await clickCanvas(app, 600, 650);
    const value = async () => (await layers(app)).locator('.layer-row .value').first().textContent();
    await expect.poll(value).toBe('20000.0m²');
    // 1e155 m over 500 px: the rectangle's area would pass the largest number;
    // 1e308 m and 1e-320 m: the scale's square, or the scale itself, is no number
    for (const typed of ['1e155', '1e308', '1e-320']) {
      await page.getByTitle('Calibrate Scale').click();
      await clickCanvas(app, 300, 300);
      await page.locator('.toast', { hasText: 'Point A set. Click Point B.' }).waitFor();
      await clickCanvas(app, 800, 300);
      await page.locator('#distance').fill(typed);
      await page.locator('#distance').press('Tab');
      await page.getByRole('button', { name: 'Apply Calibration' }).click();
      await expect
        .poll(() => page.locator('.toast').textContent())
        .toBe(
          'Calibration not applied: at that distance the measurements would be too large or too small for numbers.',
        );
      expect(await page.locator('.status-bar .scale-box').innerText()).toBe('Not calibrated');
      await expect.poll(value).toBe('20000.0m²');
    }
    await calibrate500pxAs5m(app);
    await expect.poll(value).toBe('2.0m²');
  });

  test('a selected rectangle scaled on an uncalibrated page: the readout follows at once', async () => {
    const app = await openApp();
    await pickTool(app, 'Rectangle (R)');
    await drag(app, [300, 300], [500, 400]);
    await expect.poll(() => readout(app).textContent()).toMatch(/^Area: /);
    const before = await readout(app).textContent();
    const mr: [number, number] = [501, 350]; // the middle-right handle of the drawn frame
    await drag(app, mr, [mr[0] + 200, mr[1]]);
    await expect.poll(() => readout(app).textContent()).not.toBe(before);
    const scaled = await readout(app).textContent();
    await clickCanvas(app, 600, 650);
    await expect.poll(() => readout(app).count()).toBe(0);
    await clickCanvas(app, 400, 350);
    await expect.poll(() => readout(app).textContent()).toBe(scaled);
  });

  test('a zero-length calibration pick is refused and leaves the page uncalibrated', async () => {
    const app = await openApp();
    const { page } = app;
    await page.getByTitle('Calibrate Scale').click();
    await clickCanvas(app, 400, 400);
    await clickCanvas(app, 400, 400);
    await expect.poll(() => page.locator('.measured').textContent()).toBe('Pixel distance measured: 0.0 px');
    await page.getByRole('button', { name: 'Apply Calibration' }).click();
    await page.locator('.toast', { hasText: 'Calibration not applied' }).waitFor();
    expect(await page.locator('#calibration-title').count()).toBe(0);
    expect(await page.locator('.status-bar .scale-box').innerText()).toBe('Not calibrated');
    // a line drawn afterwards still measures at the default scale: 200 px = 200 m
    await pickTool(app, 'Line (L)');
    await drag(app, [300, 500], [500, 500]);
    const panel = await layers(app);
    await expect.poll(() => panel.locator('.layer-row .value').first().textContent()).toBe('200.0m');
  });
});

describe('the layer panel drives the canvas', () => {
  test('reorder, hide, lock and delete', async () => {
    const app = await openApp();
    const { page } = app;
    await calibrate500pxAs5m(app);
    await pickTool(app, 'Line (L)');
    await drag(app, [300, 450], [550, 450]);
    await pickTool(app, 'Rectangle (R)');
    await drag(app, [600, 500], [800, 600]);

    let panel = await layers(app);
    const names = () => panel.locator('.layer-row .name').allInnerTexts();
    const row = (name: string) => panel.locator('.layer-row', { has: page.locator('.name', { hasText: name }) });
    await expect.poll(names).toEqual(['rectangle', 'line']);
    expect(await row('rectangle').locator('.value').innerText()).toBe('2.0m²');

    // reorder: the canvas restacks and reports the order back
    await row('rectangle').hover();
    await row('rectangle').getByTitle('Move down').click();
    await expect.poll(names).toEqual(['line', 'rectangle']);
    await row('rectangle').getByTitle('Move up').click();
    await expect.poll(names).toEqual(['rectangle', 'line']);

    // hide and show: the drawing goes from the surface and comes back
    expect(isAccent(await pixel(app, 425, 450))).toBe(true);
    await row('line').getByTitle('Hide layer').click();
    await expect.poll(() => row('line').getAttribute('class')).toContain('is-hidden');
    await expect.poll(async () => isBackground(await pixel(app, 425, 450))).toBe(true);
    await row('line').getByTitle('Show layer').click();
    await expect.poll(async () => isAccent(await pixel(app, 425, 450))).toBe(true);

    // lock: the canvas no longer lets the pointer pick the drawing
    await row('line').getByTitle('Lock layer').click();
    await expect.poll(() => row('line').getAttribute('class')).toContain('locked');
    await clickCanvas(app, 450, 700); // empty canvas clears the selection
    await expect.poll(() => readout(app).count()).toBe(0);
    await clickCanvas(app, 425, 450);
    await page.waitForTimeout(200);
    expect(await readout(app).count()).toBe(0);
    panel = await layers(app);
    await row('line').getByTitle('Unlock layer').click();
    await clickCanvas(app, 425, 450);
    await expect.poll(() => readout(app).textContent()).toBe('Len: 2.50 m');

    // delete: the row, the drawing and the selection go
    panel = await layers(app);
    await row('line').hover();
    await row('line').getByTitle('Delete shape').click();
    await expect.poll(names).toEqual(['rectangle']);
    expect(await panel.locator('.badge').innerText()).toBe('1');
    await expect.poll(async () => isBackground(await pixel(app, 425, 450))).toBe(true);
    expect(await readout(app).count()).toBe(0);
  });
});

describe('the selection, its readout and its row agree', () => {
  test('a line just drawn shows its value and its row at once; hiding it clears both and its frame', async () => {
    const app = await openApp();
    const { page } = app;
    await calibrate500pxAs5m(app);
    await pickTool(app, 'Line (L)');
    await drag(app, [300, 450], [550, 450]);
    await expect.poll(() => readout(app).textContent()).toBe('Len: 2.50 m');
    const panel = await layers(app);
    const row = panel.locator('.layer-row');
    await expect.poll(() => row.getAttribute('class')).toContain('selected');
    // the drawing shows the selection highlight (cyan)
    await expect.poll(async () => isCyan(await pixel(app, 425, 450))).toBe(true);

    await row.getByTitle('Hide layer').click();
    await expect.poll(() => readout(app).count()).toBe(0);
    await expect.poll(() => row.getAttribute('class')).not.toContain('selected');
    await expect.poll(async () => isBackground(await pixel(app, 425, 450))).toBe(true);
    expect(await page.getByTitle('Unsaved changes').count()).toBe(1);
  });
});

describe('the File menu and the bar reach the controller', () => {
  // Until their flows are built, the controller's handlers only log their name;
  // once built, they show a host dialog or a dialog of their own.
  test.each([
    ['menu', 'Open…', 'openProject'],
    ['menu', 'Save', 'saveProject'],
    ['menu', 'Save As…', 'saveProjectAs'],
    ['menu', 'Share File', 'shareProjectFile'],
    ['menu', 'Print…', 'openPrintDialog'],
    ['bar', 'Import File (Ctrl+I)', 'importFile'],
  ])('%s %s runs %s', async (where, text, handler) => {
    const app = await openApp();
    const { page, host } = app;
    const dialogsBefore = host.dialogLog.length;
    if (where === 'menu') {
      await page.getByTitle('File menu').click();
      await page.locator('.file-menu .menu-item', { hasText: text }).first().click();
      expect(await page.locator('.file-menu').count()).toBe(0);
    } else {
      await page.getByTitle(text).click();
    }
    await expect
      .poll(
        async () =>
          app.logs.some((l) => l.includes(handler)) ||
          host.dialogLog.length > dialogsBefore ||
          (await page.locator('[role="dialog"]').count()) > 0,
      )
      .toBe(true);
  });

  test('a click that a tab close button or a layer-row button keeps to itself leaves the File menu open', async () => {
    const app = await openApp();
    const { page, host } = app;
    await pickTool(app, 'Line (L)');
    await drag(app, [300, 450], [550, 450]);
    for (let i = 0; i < 3; i++) await page.click('.page-tab-add');
    await page.locator('.page-tab').nth(0).click();
    const menu = page.locator('.file-menu');
    await page.getByTitle('File menu').click();
    // the last tab's "×" lies to the right of the menu: its question comes, the menu stays
    await page.locator('.page-tab').nth(3).locator('.page-tab-close').click();
    await expect.poll(() => host.dialogLog.length).toBe(1);
    expect(await menu.count()).toBe(1);
    // a layer row's lock button keeps its click too
    const panel = await layers(app);
    await panel.getByTitle('Lock layer').click();
    await expect.poll(() => panel.locator('.layer-row').getAttribute('class')).toContain('locked');
    expect(await menu.count()).toBe(1);
    // the row itself lets the click reach the window, which closes the menu
    await panel.locator('.layer-row').click();
    expect(await menu.count()).toBe(0);
  });

  test('Calibrate, then New Project', async () => {
    const app = await openApp();
    const { page } = app;
    await page.getByTitle('Calibrate Scale').click();
    await page.locator('.toast', { hasText: 'Click 2 points on known distance' }).waitFor();
    await page.getByTitle('File menu').click();
    await page.locator('.file-menu .menu-item', { hasText: 'New Project' }).click();
    await page.locator('.toast', { hasText: 'New project created' }).waitFor();
    expect(await page.locator('.page-tab').count()).toBe(1);
  });
});
