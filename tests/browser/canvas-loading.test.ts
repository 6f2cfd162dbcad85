// Page loading: the fitted background, the remap of shapes taken at another
// canvas size, the scaled calibration, undecodable pictures and overlapping loads.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import {
  calibration,
  line,
  names,
  openCanvas,
  pageOf,
  picture,
  rect,
  run,
  takeEvents,
  waitForEvent,
} from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

interface State {
  bg: { w: number; h: number; scale: number; left: number; top: number } | null;
  shapes: { id: string; start?: { x: number; y: number }; x?: number }[];
  sf: number | null;
  snapshots: number;
  saved: boolean;
  zoom: number;
}
const state = (page: import('playwright-core').Page) =>
  run<State>(
    page,
    `
    const bg = ed.canvas.backgroundImage;
    return {
      bg: bg ? { w: bg.width, h: bg.height, scale: bg.scaleX, left: bg.left, top: bg.top } : null,
      shapes: ed.getAllShapes(), sf: ed.calibration ? ed.calibration.scaleFactor : null,
      snapshots: ed.history.snapshots.length, saved: ed.isAtSavedState(), zoom: ed.view.zoom,
    };`,
  );

describe('loadPage', () => {
  test('without a picture it finishes before returning, fresh history, zoom 1, clipboard empty', async () => {
    const { page, logs } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)]));
    const seen = await run<unknown>(
      page,
      `
      ed.view.zoom = 2; ed.canvas.setViewportTransform([2, 0, 0, 2, 30, 30]);
      ed.selectShape('a'); ed.copySelection(); ed.updateShape('a', { label: 'x' });
      w.events.length = 0;
      ed.loadPage({ id: 'p2', name: 'P2', imageData: null, calibration: ${JSON.stringify(calibration(4))},
        shapes: [${JSON.stringify(line('l', { x: 10, y: 10 }, { x: 50, y: 10 }))}], width: 1, height: 1,
        savedCanvasWidth: 500, savedCanvasHeight: 300 });
      return { events: w.events.map((e) => e[0]), undo: ed.undo(), paste: ed.pasteShape(), vpt: ed.canvas.viewportTransform };`,
    );
    expect(seen).toEqual({ events: ['shapeSelect', 'pageLoaded'], undo: false, paste: false, vpt: [1, 0, 0, 1, 0, 0] });
    const s = await state(page);
    expect(s).toMatchObject({ bg: null, sf: 4, snapshots: 1, saved: true, zoom: 1 });
    // never remapped without a picture, whatever the saved size
    expect(s.shapes.map((x) => [x.id, x.start])).toEqual([['l', { x: 10, y: 10 }]]);
    expect(logs.some((l) => l.includes('[LoadPage]'))).toBe(true);
    await page.close();
  });

  test('the picture is fitted into 90 % of the canvas and centred; no saved size: no remap', async () => {
    const { page, logs } = await openCanvas(session);
    const img = await picture(page, 2000, 1000);
    await run(
      page,
      `ed.loadPage({ id: 'p', name: 'P', imageData: ${JSON.stringify(img)}, calibration: null,
      shapes: [${JSON.stringify(line('l', { x: 600, y: 350 }, { x: 700, y: 350 }))}], width: 2000, height: 1000 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    const s = await state(page);
    expect(s.bg).toEqual({ w: 2000, h: 1000, scale: 0.54, left: 600, top: 358 });
    expect(s.shapes[0]!.start).toEqual({ x: 600, y: 350 });
    expect(names(await takeEvents(page))).toEqual(['pageLoaded']);
    const lines = logs.filter((l) => l.includes('[LoadPage]'));
    expect(lines.join('\n')).toMatch(/Canvas 1200 x 716.*fit scale 0\.54/);
    expect(lines.join('\n')).toMatch(/No saved canvas size/);
    await page.close();
  });

  test('saved 1000 x 700, canvas 1200 x 700, picture 2000 x 1000: shapes and factor scaled by 1.2', async () => {
    const { page, logs } = await openCanvas(session);
    await run(page, `w.setArea(1200, 700);`);
    const img = await picture(page, 2000, 1000);
    const stored = calibration(10);
    await run(
      page,
      `ed.loadPage({ id: 'p', name: 'P', imageData: ${JSON.stringify(img)}, calibration: ${JSON.stringify(stored)},
      shapes: [${JSON.stringify(line('l', { x: 600, y: 350 }, { x: 500, y: 350 }))}, ${JSON.stringify(rect('r', 500, 350, 10, 5))}],
      width: 2000, height: 1000, savedCanvasWidth: 1000, savedCanvasHeight: 700 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    const s = await state(page);
    expect(s.sf).toBeCloseTo(12, 9);
    const l = s.shapes[0]!.start!;
    expect(l.x).toBeCloseTo(720, 9);
    expect(l.y).toBeCloseTo(350, 9);
    expect(s.shapes[1]!.x).toBeCloseTo(600, 9);
    expect(s).toMatchObject({ snapshots: 1, saved: true });
    // rectangles are drawn from real sizes at the scaled factor
    expect(await run(page, `return ed.findShapeObject('r').width;`)).toBeCloseTo(120, 9);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['calibrationChange', 'pageLoaded']);
    expect(ev[0]![1]).toMatchObject({ ...stored, scaleFactor: expect.closeTo(12, 9) });
    expect(logs.filter((x) => x.includes('[LoadPage]')).join('\n')).toMatch(/Ratio 1\.2.*\n.*remapped and scaled/);
    // the first shape's end points, each on its own indented line
    expect(logs).toEqual(expect.arrayContaining(['log:   start {"x":600,"y":350}', 'log:   end {"x":500,"y":350}']));
    await page.close();
  });

  test('a page without shapes taken at another size still measures with the scaled factor', async () => {
    const { page, logs } = await openCanvas(session);
    await run(page, `w.setArea(1200, 700);`);
    const img = await picture(page, 2000, 1000);
    await run(
      page,
      `ed.loadPage({ id: 'p', name: 'P', imageData: ${JSON.stringify(img)}, calibration: ${JSON.stringify(calibration(10))},
      shapes: [], width: 2000, height: 1000, savedCanvasWidth: 1000, savedCanvasHeight: 700 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    expect((await state(page)).sf).toBeCloseTo(12, 9);
    expect(names(await takeEvents(page))).toEqual(['calibrationChange', 'pageLoaded']);
    expect(logs.filter((x) => x.includes('[LoadPage]')).join('\n')).toMatch(/No shape to remap; calibration scaled/);
    await page.close();
  });

  test('saved 1200 x 700, canvas 1400 x 700, picture 1000 x 1000: moved 100 px, calibration unchanged', async () => {
    const { page } = await openCanvas(session);
    await run(page, `w.setArea(1400, 700);`);
    const img = await picture(page, 1000, 1000);
    await run(
      page,
      `ed.loadPage({ id: 'p', name: 'P', imageData: ${JSON.stringify(img)}, calibration: ${JSON.stringify(calibration(10))},
      shapes: [${JSON.stringify(line('l', { x: 600, y: 350 }, { x: 500, y: 300 }))}],
      width: 1000, height: 1000, savedCanvasWidth: 1200, savedCanvasHeight: 700 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    const s = await state(page);
    expect(s.shapes[0]!.start).toEqual({ x: 700, y: 350 });
    expect(s.sf).toBe(10);
    expect(names(await takeEvents(page))).toEqual(['pageLoaded']);
    await page.close();
  });

  test.each([
    ['bytes that are no picture', 'data:image/png;base64,AAAAAAAA'],
    ['a text that is no data URL', 'data:,hello'],
  ])('%s: shapes as stored, no background, pageLoaded, a console line', async (_n, bad) => {
    const { page, logs, problems } = await openCanvas(session);
    const img = await picture(page, 200, 100);
    await run(page, `ed.loadImage(${JSON.stringify(img)});`);
    await waitForEvent(page, 'imageLoaded');
    await run(
      page,
      `ed.loadPage({ id: 'p', name: 'P', imageData: ${JSON.stringify(bad)}, calibration: null,
      shapes: [${JSON.stringify(rect('r', 100, 100, 20, 20))}], width: 1, height: 1, savedCanvasWidth: 500, savedCanvasHeight: 500 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    const s = await state(page);
    expect(s).toMatchObject({ bg: null, snapshots: 1, saved: true });
    expect(s.shapes.map((x) => [x.id, x.x])).toEqual([['r', 100]]);
    expect(logs.some((l) => l.startsWith('warning: [LoadPage]'))).toBe(true);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('overlapping loads end with the last requested page alone', () => {
  const pageA = (
    img: string,
  ) => `{ id: 'A', name: 'A', imageData: ${JSON.stringify(img)}, calibration: ${JSON.stringify(calibration(3))},
    shapes: [${JSON.stringify(rect('a', 100, 100, 10, 10))}], width: 1, height: 1 }`;

  test.each([
    ['two pages with pictures', true],
    ['a page with a picture, then one without', false],
  ])('%s', async (_n, secondHasPicture) => {
    const { page } = await openCanvas(session);
    const imgA = await picture(page, 3000, 3000);
    const imgB = await picture(page, 400, 200);
    await run(
      page,
      `
      ed.loadPage(${pageA(imgA)});
      ed.loadPage({ id: 'B', name: 'B', imageData: ${secondHasPicture ? JSON.stringify(imgB) : 'null'}, calibration: ${JSON.stringify(calibration(7))},
        shapes: [${JSON.stringify(rect('b', 300, 300, 10, 10))}], width: 1, height: 1 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    await page.waitForTimeout(400); // room for the first page's picture to finish decoding
    const s = await state(page);
    expect(s.shapes.map((x) => x.id)).toEqual(['b']);
    expect(s).toMatchObject({ sf: 7, snapshots: 1, saved: true });
    expect(s.bg === null ? null : s.bg.w).toBe(secondHasPicture ? 400 : null);
    expect(names(await takeEvents(page))).toEqual(['pageLoaded']);
    await page.close();
  });

  test('a picture requested after a pending page keeps the background; the page keeps its shapes', async () => {
    const { page } = await openCanvas(session);
    const imgA = await picture(page, 3000, 3000);
    const imgX = await picture(page, 500, 250);
    await run(page, `ed.loadPage(${pageA(imgA)}); ed.loadImage(${JSON.stringify(imgX)});`);
    await waitForEvent(page, 'pageLoaded');
    await waitForEvent(page, 'imageLoaded');
    await page.waitForTimeout(200);
    const s = await state(page);
    expect(s.bg!.w).toBe(500);
    expect(s.shapes.map((x) => x.id)).toEqual(['a']);
    expect(s.sf).toBe(3);
    await page.close();
  });

  test('a picture still decoding when a page without picture is loaded is dropped', async () => {
    const { page } = await openCanvas(session);
    const imgX = await picture(page, 3000, 3000);
    await run(
      page,
      `ed.loadImage(${JSON.stringify(imgX)}); ed.loadPage({ id: 'C', name: 'C', imageData: null, calibration: null, shapes: [], width: 1, height: 1 });`,
    );
    await page.waitForTimeout(500);
    expect((await state(page)).bg).toBeNull();
    expect(names(await takeEvents(page))).toEqual(['pageLoaded']);
    await page.close();
  });
});

describe('pictures and clearing', () => {
  test('mounting loads the page picture and draws its shapes as stored, never remapped', async () => {
    const first = await openCanvas(session);
    const img = await picture(first.page, 400, 200);
    await first.page.close();
    const mountPage = pageOf([rect('a', 100, 100, 10, 5)], {
      imageData: img,
      calibration: calibration(10),
      savedCanvasWidth: 600,
      savedCanvasHeight: 300,
    });
    const { page } = await openCanvas(session, mountPage);
    await waitForEvent(page, 'imageLoaded');
    const s = await state(page);
    expect(s).toMatchObject({ sf: 10, snapshots: 1, saved: true });
    expect(s.bg).toMatchObject({ w: 400, left: 600, top: 358 });
    expect(s.shapes.map((x) => [x.id, x.x])).toEqual([['a', 100]]);
    expect(names(await takeEvents(page))).toEqual(['imageLoaded']);
    await page.close();
  });

  test('a canvas resize moves neither the picture nor the shapes and raises nothing', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)]));
    await run(page, `ed.loadImage(${JSON.stringify(await picture(page, 1000, 1000))});`);
    await waitForEvent(page, 'imageLoaded');
    await takeEvents(page);
    await run(page, `w.setArea(900, 500);`);
    expect(await run(page, `return [ed.getCanvasWidth(), ed.getCanvasHeight()];`)).toEqual([900, 500]);
    const s = await state(page);
    expect(s.bg).toMatchObject({ left: 600, top: 358 });
    expect(s.shapes[0]!.x).toBe(100);
    expect(await takeEvents(page)).toEqual([]);
    await page.close();
  });

  test('loadImage and loadPDFPage leave shapes where they are and raise only imageLoaded', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)]));
    const img = await picture(page, 1000, 1000);
    await run(page, `ed.loadImage(${JSON.stringify(img)});`);
    await waitForEvent(page, 'imageLoaded');
    await run(page, `ed.loadPDFPage(${JSON.stringify(img)});`);
    await waitForEvent(page, 'imageLoaded', 2);
    const s = await state(page);
    expect(s.bg).toEqual({ w: 1000, h: 1000, scale: 0.6444, left: 600, top: 358 });
    expect(s.shapes.map((x) => [x.id, x.x])).toEqual([['a', 100]]);
    expect(names(await takeEvents(page))).toEqual(['imageLoaded', 'imageLoaded']);
    await run(page, `ed.clearBackground();`);
    expect((await state(page)).bg).toBeNull();
    await page.close();
  });

  test('clearCanvas empties everything and resets the zoom without zoomChange', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)], { calibration: calibration(5) }));
    await run(page, `ed.view.zoom = 3; ed.canvas.setViewportTransform([3, 0, 0, 3, 10, 10]); ed.clearCanvas();`);
    const s = await state(page);
    expect(s).toMatchObject({ bg: null, shapes: [], sf: null, snapshots: 0, zoom: 1 });
    expect(await run(page, `return [ed.getZoomLevel(), ed.canvas.getObjects().length, ed.undo()];`)).toEqual([
      100,
      0,
      false,
    ]);
    expect(await takeEvents(page)).toEqual([]);
    await page.close();
  });
});
