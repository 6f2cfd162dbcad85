// The properties panel inside the whole application in Chromium: opened by a
// right-click on a shape, each shape type edited through it on a calibrated
// page (the canvas resizes the drawing) and on an uncalibrated one (a resize
// changes nothing on the canvas), and the controller's merge of its edits.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import type { CanvasPoint, Shape } from '../../page/model';
import { DIST_TEST } from './harness';
import { base } from './canvas-page';
import { appSuite, CONTROLLER_PAGE, showPage, surfacePixel, type AppPage } from './app-support';

const suite = appSuite(DIST_TEST);

/**
 * One shape of each type, laid out in canvas pixels and measured at `scale`
 * pixels per metre: a 200 px line, a 200 × 100 px rectangle, a circle of
 * radius 50 px, an ellipse of 80 × 40 px, a right triangle and a freehand path.
 */
function shapesAt(scale: number): Shape[] {
  const s = (px: number) => px / scale;
  const freeLength = 2 * Math.hypot(100, 50);
  return [
    {
      ...base,
      id: 'line',
      type: 'line',
      start: { x: 100, y: 100 },
      end: { x: 300, y: 100 },
      length: s(200),
      measurement: s(200),
    },
    {
      ...base,
      id: 'rect',
      type: 'rectangle',
      x: 400,
      y: 60,
      width: s(200),
      height: s(100),
      rotation: 0,
      area: s(200) * s(100),
      perimeter: s(600),
      measurement: s(200) * s(100),
    },
    {
      ...base,
      id: 'circle',
      type: 'circle',
      center: { x: 800, y: 110 },
      radiusX: s(50),
      radiusY: s(50),
      isEllipse: false,
      area: Math.PI * s(50) ** 2,
      perimeter: 2 * Math.PI * s(50),
      measurement: Math.PI * s(50) ** 2,
    },
    {
      ...base,
      id: 'ellipse',
      type: 'circle',
      center: { x: 1000, y: 110 },
      radiusX: s(80),
      radiusY: s(40),
      isEllipse: true,
      area: Math.PI * s(80) * s(40),
      perimeter: 2 * Math.PI * Math.sqrt((s(80) ** 2 + s(40) ** 2) / 2),
      measurement: Math.PI * s(80) * s(40),
    },
    {
      ...base,
      id: 'poly',
      type: 'polygon',
      points: [
        { x: 100, y: 300 },
        { x: 300, y: 300 },
        { x: 300, y: 450 },
      ],
      closed: true,
      area: (s(150) * s(200)) / 2,
      perimeter: s(600),
      measurement: (s(150) * s(200)) / 2,
    },
    {
      ...base,
      id: 'free',
      type: 'freehand',
      fillColor: 'transparent',
      points: [
        { x: 500, y: 350 },
        { x: 600, y: 400 },
        { x: 700, y: 350 },
      ],
      path: 'M 500 350 L 600 400 L 700 350',
      measurement: s(freeLength),
    },
  ] as Shape[];
}

/** Where a right-click picks each shape, in canvas pixels. */
const PICK: Record<string, [number, number]> = {
  line: [200, 100],
  rect: [500, 110],
  circle: [800, 110],
  ellipse: [1000, 110],
  poly: [280, 400],
  free: [600, 398],
};

interface App extends AppPage {
  origin: { x: number; y: number };
}

async function openWith(calibrated: boolean): Promise<App> {
  const app = await suite.open({}, CONTROLLER_PAGE);
  await app.page.waitForFunction(() => window.__app!.toastMessage === 'New project created');
  await showPage(app, { picture: false, calibrated, shapes: shapesAt(calibrated ? 10 : 1) });
  const box = (await app.page.locator('.canvas-container canvas').last().boundingBox())!;
  return { ...app, origin: { x: box.x, y: box.y } };
}

/** Right-clicks the shape and waits for the panel (a selected shape is clicked away first). */
async function openPanelOn(app: App, id: string) {
  const [x, y] = PICK[id]!;
  await app.page.mouse.click(app.origin.x + 50, app.origin.y + 480);
  await app.page.locator('.properties-panel').waitFor({ state: 'detached' });
  await app.page.mouse.click(app.origin.x + x, app.origin.y + y, { button: 'right' });
  await app.page.locator('.properties-panel').waitFor();
  await expect.poll(() => app.page.evaluate(() => window.__app!.selectedShape?.id)).toBe(id);
}

/** A record read back, whatever its type. */
type Read = Shape & Partial<{ length: number; start: CanvasPoint; radiusX: number; width: number }>;

/** The record of `id` as the page holds it and as the canvas holds it. */
function records(page: Page, id: string): Promise<{ page: Read; canvas: Read }> {
  return page.evaluate((id) => {
    const ctl = window.__app!;
    return {
      page: ctl.currentPage!.shapes.find((s) => s.id === id)!,
      canvas: ctl.canvasEditor!.getAllShapes().find((s) => s.id === id)!,
    };
  }, id);
}

/** Whether the drawing surface shows anything other than its background at canvas pixel (x, y). */
async function drawnAt(app: App, x: number, y: number): Promise<boolean> {
  const [r, g, b] = await surfacePixel(app.page, x, y);
  return !(r === 34 && g === 34 && b === 34);
}

const field = (page: Page, name: string) =>
  page.locator('.properties-panel').getByRole('spinbutton', { name, exact: true });

async function typeAndEnter(page: Page, name: string, text: string) {
  await field(page, name).fill(text);
  await field(page, name).press('Enter');
}

const unsaved = (page: Page) => page.evaluate(() => window.__app!.hasUnsavedChanges);

describe('the properties panel on a calibrated page (10 px per metre)', () => {
  test('line: 20 m shown as 2000 cm; 3 ft typed resizes the drawing to 0.9144 m about its centre', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'line');
    expect(await field(page, 'Length').inputValue()).toBe('20.0000');
    await page.locator('#line-show-as').selectOption('cm');
    expect(await field(page, 'Length').inputValue()).toBe('2000.0000');
    expect(await unsaved(page)).toBe(false);
    await page.locator('#line-show-as').selectOption('ft');
    await typeAndEnter(page, 'Length', '3');
    await expect.poll(async () => (await records(page, 'line')).canvas.length).toBeCloseTo(0.9144, 9);
    const { page: stored, canvas } = await records(page, 'line');
    expect([stored.length, stored.measurement, stored.unit]).toEqual([canvas.length, canvas.measurement, 'm']);
    expect(canvas.start!.x).toBeCloseTo(200 - 4.572, 3);
    expect(await field(page, 'Length').inputValue()).toBe('3.0000');
    await expect.poll(async () => [await drawnAt(app, 200, 100), await drawnAt(app, 120, 100)]).toEqual([true, false]);
    expect(await unsaved(page)).toBe(true);
  });

  test('rectangle: a width typed in cm resizes the drawing; area, perimeter and the measurement follow', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'rect');
    await page.locator('#rect-show-as').selectOption('cm');
    expect(await field(page, 'Width').inputValue()).toBe('2000.0000');
    expect(await drawnAt(app, 625, 110)).toBe(false);
    await typeAndEnter(page, 'Width', '2500');
    await expect.poll(() => drawnAt(app, 625, 110)).toBe(true);
    const { page: stored, canvas } = await records(page, 'rect');
    expect(canvas).toMatchObject({ width: 25, height: 10, area: 250, perimeter: 70, measurement: 250, x: 400, y: 60 });
    expect(stored).toMatchObject({ width: 25, height: 10, area: 250, perimeter: 70, measurement: 250 });
    // the panel keeps its unit for the new record
    expect(await field(page, 'Width').inputValue()).toBe('2500.0000');
    expect(await page.locator('.info-section .info-value').allInnerTexts()).toEqual(['7000.000 cm', '2500000.000 cm²']);
    // two undo steps: the values, then the resize
    await page.getByTitle('Undo (Ctrl+Z)').click();
    // the canvas rebuilt its drawings, which clears the selection and closes the panel
    await expect.poll(() => page.locator('.properties-panel').count()).toBe(0);
    expect((await records(page, 'rect')).canvas).toMatchObject({ width: 25, area: 250 });
    await page.getByTitle('Undo (Ctrl+Z)').click();
    await expect
      .poll(async () => (await records(page, 'rect')).canvas)
      .toMatchObject({ width: 20, area: 200, measurement: 200 });
    await expect.poll(async () => [await drawnAt(app, 625, 110), await drawnAt(app, 590, 110)]).toEqual([false, true]);
  });

  test('circle: the radius entered as diameter, circumference and area; the shape unit throughout', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'circle');
    expect(await page.locator('#circle-show-as').inputValue()).toBe('radius');
    expect(await field(page, 'Radius').inputValue()).toBe('5.0000');
    await page.locator('#circle-show-as').selectOption('diameter');
    await expect.poll(async () => (await records(page, 'circle')).page.showAs).toBe('diameter');
    expect(await field(page, 'Diameter').inputValue()).toBe('10.0000');
    await typeAndEnter(page, 'Diameter', '14');
    await expect.poll(() => drawnAt(app, 865, 110)).toBe(true);
    expect((await records(page, 'circle')).canvas).toMatchObject({
      radiusX: 7,
      radiusY: 7,
      isEllipse: false,
      measurement: 14,
    });

    await page.locator('#circle-show-as').selectOption('circumference');
    await typeAndEnter(page, 'Circumference', String(2 * Math.PI * 4));
    await expect.poll(() => drawnAt(app, 865, 110)).toBe(false);
    const small = (await records(page, 'circle')).canvas;
    expect(small.radiusX).toBeCloseTo(4, 9);
    expect(small.measurement).toBeCloseTo(8 * Math.PI, 9);

    await page.locator('#circle-show-as').selectOption('area');
    expect(await page.locator('.info-row', { hasText: 'm²' }).innerText()).toContain('Area');
    await typeAndEnter(page, 'Area', String(Math.PI * 36));
    await expect.poll(() => drawnAt(app, 855, 110)).toBe(true);
    const { page: stored, canvas } = await records(page, 'circle');
    expect(canvas.radiusX).toBeCloseTo(6, 9);
    expect(stored).toMatchObject({ showAs: 'area', unit: 'm' });
    expect(stored.measurement).toBeCloseTo(36 * Math.PI, 9);
  });

  test('ellipse: radius X typed in the shape unit; freehand and polygon values', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'ellipse');
    expect(await field(page, 'Radius X').inputValue()).toBe('8.0000');
    await typeAndEnter(page, 'Radius X', '10');
    await expect.poll(() => drawnAt(app, 1090, 110)).toBe(true);
    expect((await records(page, 'ellipse')).canvas).toMatchObject({ radiusX: 10, radiusY: 4, isEllipse: true });

    await openPanelOn(app, 'free');
    expect(await field(page, 'Length').inputValue()).toBe('22.3607');
    await page.locator('#free-show-as').selectOption('m');
    await typeAndEnter(page, 'Length', '30');
    await expect.poll(async () => (await records(page, 'free')).canvas.measurement).toBe(30);
    expect((await records(page, 'free')).page.measurement).toBe(30);

    await openPanelOn(app, 'poly');
    expect(await page.locator('.info-section .info-value').allInnerTexts()).toEqual(['60.000 m', '150.000 m²']);
    await page.locator('#poly-show-as').selectOption('cm');
    expect(await page.locator('.info-section .info-value').allInnerTexts()).toEqual(['6000.000 cm', '1500000.000 cm²']);
    await page.locator('#poly-show-mode').selectOption('perimeter');
    await expect.poll(async () => (await records(page, 'poly')).canvas.showAs).toBe('perimeter');
  });

  test('label and look reach the canvas and the layer panel; invalid input changes nothing', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'rect');
    await page.locator('#shape-label').fill('Stage');
    await page.getByLabel('Stroke color hex').fill('#00ff00');
    await page.locator('#shape-stroke-width').fill('6');
    await expect
      .poll(async () => (await records(page, 'rect')).canvas)
      .toMatchObject({ label: 'Stage', strokeColor: '#00ff00', strokeWidth: 6 });
    expect((await records(page, 'rect')).page).toMatchObject({
      label: 'Stage',
      strokeColor: '#00ff00',
      strokeWidth: 6,
    });

    const before = await records(page, 'rect');
    for (const text of ['0', '-3', '']) await typeAndEnter(page, 'Width', text);
    expect(await records(page, 'rect')).toEqual(before);
    expect(await field(page, 'Width').inputValue()).toBe('');

    // the close button hides the panel and keeps the selection
    await page.getByRole('button', { name: 'Close properties' }).click();
    expect(await page.locator('.properties-panel').count()).toBe(0);
    expect(await page.evaluate(() => window.__app!.selectedShape?.label)).toBe('Stage');
    // the layer panel lists the new label
    await page.mouse.move(app.origin.x + 1195, 300, { steps: 3 });
    const layer = page.locator('.layer-row', { hasText: 'Stage' });
    await expect.poll(() => layer.count()).toBe(1);
  });
});

describe('typed values and quantities on a calibrated page, with real keys', () => {
  async function typeKeys(page: Page, name: string, text: string) {
    await field(page, name).selectText();
    await field(page, name).pressSequentially(text);
    await field(page, name).press('Enter');
  }

  test('"1,5" m is 1.5 m; sizes without finite results are refused; an accepted one keeps the corner', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'rect');
    await typeKeys(page, 'Width', '1,5');
    await expect.poll(async () => (await records(page, 'rect')).canvas.width).toBe(1.5);
    expect((await records(page, 'rect')).page).toMatchObject({ width: 1.5, height: 10, area: 15, measurement: 15 });
    await expect.poll(() => field(page, 'Width').inputValue()).toBe('1.5000');

    for (const text of ['1e15', '1e300']) {
      await typeKeys(page, 'Width', text);
      await expect.poll(async () => (await records(page, 'rect')).canvas.width).toBe(Number(text));
      expect((await records(page, 'rect')).canvas).toMatchObject({ x: 400, y: 60 });
    }
    const before = await records(page, 'rect');
    await typeKeys(page, 'Height', '1e300');
    await page.waitForTimeout(150);
    expect(await records(page, 'rect')).toEqual(before);
    const saved = await page.evaluate(() => JSON.parse(JSON.stringify(window.__app!.canvasEditor!.getAllShapes())));
    const rect = saved.find((s: Shape) => s.id === 'rect');
    expect(rect).toMatchObject({ x: 400, y: 60, width: 1e300, height: 10, area: 1e301, measurement: 1e301 });
  });

  test('Show as makes the measurement the chosen quantity at once', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'rect');
    await page.locator('#rect-show-mode').selectOption('perimeter');
    await expect.poll(async () => (await records(page, 'rect')).page.measurement).toBe(60);
    expect((await records(page, 'rect')).canvas).toMatchObject({ showAs: 'perimeter', measurement: 60 });
    await openPanelOn(app, 'circle');
    await page.locator('#circle-show-as').selectOption('diameter');
    await expect.poll(async () => (await records(page, 'circle')).canvas.measurement).toBe(10);
    await openPanelOn(app, 'poly');
    await page.locator('#poly-show-mode').selectOption('perimeter');
    await expect.poll(async () => (await records(page, 'poly')).page.measurement).toBe(60);
  });
});

describe('the properties panel on an uncalibrated page', () => {
  test('a line length edit changes nothing and the field says so; rectangle, circle and ellipse edits resize record and drawing at factor 1; freehand and polygon as calibrated', async () => {
    const app = await openWith(false);
    const { page } = app;
    await openPanelOn(app, 'line');
    const line = await records(page, 'line');
    await typeAndEnter(page, 'Length', '50');
    await page.waitForTimeout(150);
    expect(await records(page, 'line')).toEqual(line);
    expect(await drawnAt(app, 120, 100)).toBe(true);
    // the field shows the length the line still has, as its row and the readout do
    await expect.poll(() => field(page, 'Length').inputValue()).toBe('200.0000');

    await openPanelOn(app, 'rect');
    await typeAndEnter(page, 'Width', '250');
    await expect.poll(async () => (await records(page, 'rect')).canvas.measurement).toBe(25000);
    expect((await records(page, 'rect')).page).toMatchObject({ width: 250, height: 100, area: 25000, perimeter: 700 });
    // the drawing is 250 px wide now (to x 650; its glow reaches a little further), as a
    // rebuild draws the record, from the same corner
    await expect.poll(async () => [await drawnAt(app, 625, 110), await drawnAt(app, 690, 110)]).toEqual([true, false]);
    expect((await records(page, 'rect')).canvas).toMatchObject({ x: 400, y: 60 });
    expect(await field(page, 'Width').inputValue()).toBe('250.0000');
    // undo and redo rebuild the drawings from the records: the same size
    await page.getByTitle('Undo (Ctrl+Z)').click();
    await page.getByTitle('Redo (Ctrl+Shift+Z)').click();
    await expect.poll(async () => (await records(page, 'rect')).canvas.width).toBe(250);
    await expect.poll(async () => [await drawnAt(app, 625, 110), await drawnAt(app, 690, 110)]).toEqual([true, false]);

    await openPanelOn(app, 'circle');
    await page.locator('#circle-show-as').selectOption('diameter');
    await typeAndEnter(page, 'Diameter', '140');
    await expect.poll(async () => (await records(page, 'circle')).page.measurement).toBe(140);
    expect((await records(page, 'circle')).canvas).toMatchObject({ radiusX: 70, radiusY: 70 });
    await expect.poll(async () => [await drawnAt(app, 865, 110), await drawnAt(app, 900, 110)]).toEqual([true, false]);

    await openPanelOn(app, 'ellipse');
    await typeAndEnter(page, 'Radius Y', '80');
    await expect.poll(async () => (await records(page, 'ellipse')).page.measurement).toBeCloseTo(Math.PI * 6400, 6);
    await expect
      .poll(async () => [await drawnAt(app, 1000, 185), await drawnAt(app, 1000, 220)])
      .toEqual([true, false]);

    // freehand and polygon values need no scale: the record takes them as on a calibrated page
    await openPanelOn(app, 'free');
    await page.locator('#free-show-as').selectOption('cm');
    await typeAndEnter(page, 'Length', '150');
    await expect.poll(async () => (await records(page, 'free')).canvas.measurement).toBe(1.5);
    await openPanelOn(app, 'poly');
    expect(await page.locator('.info-section .info-value').allInnerTexts()).toEqual(['600.000 m', '15000.000 m²']);
    await page.locator('#poly-show-mode').selectOption('perimeter');
    await expect.poll(async () => (await records(page, 'poly')).page.showAs).toBe('perimeter');
    expect(await unsaved(page)).toBe(true);
  });
});

describe('the panel in the window', () => {
  test('a new shape resets the display unit; dragging by the header; at 800 × 600 it stays reachable', async () => {
    const app = await openWith(true);
    const { page } = app;
    await openPanelOn(app, 'line');
    await page.locator('#line-show-as').selectOption('cm');
    // a new record of the same shape keeps the unit
    await typeAndEnter(page, 'Length', '1000');
    await expect.poll(() => field(page, 'Length').inputValue()).toBe('1000.0000');
    await openPanelOn(app, 'rect');
    expect(await page.locator('#rect-show-as').inputValue()).toBe('m');

    const panel = page.locator('.properties-panel');
    const start = (await panel.boundingBox())!;
    const header = (await page.locator('.properties-panel .panel-header').boundingBox())!;
    await page.mouse.move(header.x + 40, header.y + 10);
    await page.mouse.down();
    await page.mouse.move(header.x + 40 - 300, header.y + 10 + 100, { steps: 5 });
    await page.mouse.up();
    expect(await panel.boundingBox()).toMatchObject({ x: start.x - 300, y: start.y + 100 });
    // the canvas below kept its selection and drew no selection box
    expect(await page.evaluate(() => window.__app!.selectedShape?.id)).toBe('rect');

    await page.setViewportSize({ width: 800, height: 600 });
    await openPanelOn(app, 'line');
    const box = (await panel.boundingBox())!;
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(800);
    expect(box.y + box.height).toBeLessThanOrEqual(600);
    // above the status bar and the tab strip, and each control takes its input
    expect(
      await page.evaluate(
        ([x, y]) => !!document.elementFromPoint(x!, y!)?.closest('.properties-panel'),
        [box.x + 20, box.y + box.height - 10],
      ),
    ).toBe(true);
    await typeAndEnter(page, 'Length', '3');
    await expect.poll(async () => (await records(page, 'line')).canvas).toMatchObject({ length: 3 });
  });
});
