// Raster exports measured by the decoded pictures: current-view pictures, the
// region pictures in canvas pixels whatever the view, their clamps, bounds and
// clipping, the selection helpers, and the fallback for a picture larger than
// the largest bitmap.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { decodePng } from '../../bench/png-decode.mjs';
import { DIST_TEST, openSession, type Session } from './harness';
import { line, openCanvas, pageOf, rect, circle, run, takeEvents } from './canvas-page';
import { pixelsOf, pngSize, viewOf, zoomAndPan, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const BACKGROUND = [34, 34, 34, 255];
/** the default fill "rgba(255, 176, 32, 0.15)" over the background */
const isFill = (px: number[]) => px[0]! > 60 && px[0]! < 90 && px[1]! > 50 && px[2]! < 40;

const call = (page: Page, expr: string) => run<string | null>(page, `return ed.${expr}`);

async function sizeOf(page: Page, expr: string): Promise<{ width: number; height: number } | null> {
  const url = await call(page, expr);
  return url === null ? null : pngSize(url);
}

describe('current-view pictures', () => {
  test('exportPNG is the canvas exactly as seen, at twice its size', async () => {
    const { page, problems } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 100)]));
    await run(page, 'w.setArea(1000, 600)');
    await zoomAndPan(page, 2, { x: -50, y: 30 });
    const url = (await call(page, 'exportPNG()'))!;
    expect(pngSize(url)).toEqual({ width: 2000, height: 1200 });
    // screen pixels and picture pixels agree: inside the rectangle (screen 300..450) and outside it
    const screen: XY[] = [
      { x: 300, y: 300 },
      { x: 500, y: 300 },
      { x: 160, y: 240 },
    ];
    // what the screen shows (during the pan's gesture the shapes' layer is shown moved, not drawn again)
    const shot = decodePng(new Uint8Array(await page.screenshot({ clip: { x: 0, y: 0, width: 1000, height: 600 } })));
    const seen = screen.map((p) => [
      ...shot.rgba.subarray((p.y * shot.width + p.x) * 4, (p.y * shot.width + p.x) * 4 + 4),
    ]);
    const drawn = await pixelsOf(
      page,
      url,
      screen.map((p) => ({ x: 2 * p.x + 1, y: 2 * p.y + 1 })),
    );
    expect(drawn).toEqual(seen);
    expect(isFill(drawn[0]!)).toBe(true);
    expect(drawn[1]).toEqual(BACKGROUND);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('getExportData renders 12 times by default and clamps to 1 .. 12', async () => {
    const { page } = await openCanvas(session);
    await run(page, 'w.setArea(1200, 800)');
    const data = await run<{ dataUrl: string; aspectRatio: number }>(page, 'return ed.getExportData()');
    expect(pngSize(data.dataUrl)).toEqual({ width: 14400, height: 9600 });
    expect(data.aspectRatio).toBe(800 / 1200);
    await run(page, 'w.setArea(100, 80)');
    expect(pngSize((await run<{ dataUrl: string }>(page, 'return ed.getExportData(20)')).dataUrl)).toEqual({
      width: 1200,
      height: 960,
    });
    expect(pngSize((await run<{ dataUrl: string }>(page, 'return ed.getExportData(0.5)')).dataUrl)).toEqual({
      width: 100,
      height: 80,
    });
    await page.close();
  });

  test('a picture beyond the largest bitmap is rendered at the largest multiplier that fits, and the console says so', async () => {
    const { page, logs } = await openCanvas(session, pageOf([rect('r', 5800, 0, 100, 5)]));
    await run(page, 'w.setArea(6000, 10)');
    const data = await run<{ dataUrl: string; aspectRatio: number }>(page, 'return ed.getExportData(12)');
    const { width, height } = pngSize(data.dataUrl);
    // 72000 px would exceed the 65535 px side limit
    expect(width).toBeLessThanOrEqual(65535);
    expect(width).toBeGreaterThan(65000);
    expect(height).toBe(Math.floor(10 * (width / 6000)));
    const k = width / 6000;
    const [inside, outside] = await pixelsOf(page, data.dataUrl, [
      { x: Math.floor(5850 * k), y: Math.floor(3.5 * k) },
      { x: 100, y: Math.floor(3.5 * k) },
    ]);
    expect(isFill(inside!)).toBe(true);
    expect(outside).toEqual(BACKGROUND);
    expect(logs.some((l) => l.startsWith('warning: [Export]') && l.includes('largest bitmap'))).toBe(true);
    await page.close();
  });
});

describe('region pictures', () => {
  test('"page" renders the whole canvas in canvas pixels at up to 6, whatever the view, ignoring padding', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 100)]));
    await run(page, 'w.setArea(300, 200)');
    await zoomAndPan(page, 3, { x: -200, y: 90 });
    const before = await viewOf(page);
    await takeEvents(page);
    const url = (await call(page, 'exportRegion("page", 40, 10)'))!;
    expect(pngSize(url)).toEqual({ width: 1800, height: 1200 });
    const [inside, outside] = await pixelsOf(page, url, [
      { x: 6 * 150, y: 6 * 150 },
      { x: 6 * 250, y: 6 * 50 },
    ]);
    expect(isFill(inside!)).toBe(true);
    expect(outside).toEqual(BACKGROUND);
    // the view, the zoom and the selection are as before, and no zoomChange was raised
    expect(await viewOf(page)).toEqual(before);
    expect(await run(page, 'return [ed.view.zoom, ed.hasActiveSelection()]')).toEqual([3, false]);
    expect(await takeEvents(page)).toEqual([]);
    await page.close();
  });

  test.each([
    [
      'outer boxes (100, 100)-(200, 150), padding 40, ×4',
      [rect('a', 100, 100, 48, 20), rect('b', 150, 128, 48, 20)],
      40,
      4,
      { width: 720, height: 520 },
    ],
    [
      'boxes from (10, 10) are clipped at the canvas edge',
      [rect('a', 10, 10, 98, 48)],
      40,
      1,
      { width: 150, height: 100 },
    ],
    [
      'a line is widened by its 8 px pick margin',
      [line('l', { x: 100, y: 100 }, { x: 200, y: 100 })],
      0,
      1,
      { width: 118, height: 18 },
    ],
    [
      'a hidden unlocked shape widens the region',
      [rect('a', 100, 100, 98, 48), rect('h', 300, 100, 98, 48, { visible: false })],
      0,
      1,
      { width: 300, height: 50 },
    ],
    ['the multiplier is clamped to 6', [rect('a', 100, 100, 98, 48)], 0, 9, { width: 600, height: 300 }],
  ])('exportShapeRegion: %s', async (_name, shapes, padding, m, expected) => {
    const { page } = await openCanvas(session, pageOf(shapes));
    await zoomAndPan(page, 0.5, { x: 33, y: -17 });
    expect(await sizeOf(page, `exportShapeRegion(${padding}, ${m})`)).toEqual(expected);
    await page.close();
  });

  test('only unlocked shapes count; a locked shape inside the region is drawn, a hidden one is not', async () => {
    const shapes = [
      rect('a', 100, 100, 98, 98),
      rect('locked', 120, 120, 30, 30, { locked: true, fillColor: '#0000ff' }),
      rect('h', 160, 160, 30, 30, { visible: false, fillColor: '#ff0000' }),
    ];
    const { page } = await openCanvas(session, pageOf([shapes[1]!]));
    expect(await call(page, 'exportShapeRegion()')).toBeNull();
    await page.close();
    const second = await openCanvas(session, pageOf(shapes));
    const url = (await call(second.page, 'exportShapeRegion(0, 1)'))!;
    expect(pngSize(url)).toEqual({ width: 100, height: 100 });
    const [locked, hidden] = await pixelsOf(second.page, url, [
      { x: 35, y: 35 },
      { x: 75, y: 75 },
    ]);
    expect(locked).toEqual([0, 0, 255, 255]);
    expect(isFill(hidden!)).toBe(true);
    await second.page.close();
  });

  test('"selection": null without one; a multi-selection covers all its members where they lie', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('a', 100, 100, 98, 48), rect('b', 400, 300, 98, 48), rect('c', 600, 600, 10, 10)]),
    );
    expect(await call(page, 'exportRegion("selection")')).toBeNull();
    await run(
      page,
      `const [a, b] = ed.canvas.getObjects();
      ed.canvas.setActiveObject(new w.fabric.ActiveSelection([a, b], { canvas: ed.canvas }));`,
    );
    expect(await sizeOf(page, 'exportRegion("selection", 10, 2)')).toEqual({ width: 2 * 420, height: 2 * 270 });
    expect(await run(page, 'return ed.canvas.getActiveObjects().length')).toBe(2);
    await page.close();
  });

  test('exportBounds renders that rectangle of the canvas at the quality, whatever the view', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 100)]));
    await zoomAndPan(page, 2.5, { x: -400, y: -100 });
    const url = (await call(page, 'exportBounds({ left: 50, top: 50, width: 300, height: 200 }, 3)'))!;
    expect(pngSize(url)).toEqual({ width: 900, height: 600 });
    const [inside, outside] = await pixelsOf(page, url, [
      { x: 3 * 100, y: 3 * 100 },
      { x: 3 * 250, y: 3 * 100 },
    ]);
    expect(isFill(inside!)).toBe(true);
    expect(outside).toEqual(BACKGROUND);
    // beyond the canvas the background colour shows
    const beyond = (await call(page, 'exportBounds({ left: 1150, top: 0, width: 100, height: 50 }, 1)'))!;
    expect(await pixelsOf(page, beyond, [{ x: 90, y: 10 }])).toEqual([BACKGROUND]);
    expect(await viewOf(page)).toEqual([2.5, 0, 0, 2.5, -400, -100]);
    await page.close();
  });
});

describe('selection helpers', () => {
  test('getSelectionBoundsPx: line ends, circle centre and radii, rectangle corner and size', async () => {
    const shapes = [
      line('l', { x: 100, y: 200 }, { x: 300, y: 250 }),
      circle('c', 400, 300, 50, 30),
      rect('r', 50, 500, 20, 10),
    ];
    const { page, logs } = await openCanvas(session, pageOf(shapes));
    expect(await run(page, 'return ed.getSelectionBoundsPx()')).toBeNull();
    await run(page, 'ed.selectShape("c")');
    expect(await run(page, 'return ed.getSelectionBoundsPx(10)')).toEqual({
      left: 340,
      top: 260,
      width: 120,
      height: 80,
    });
    await run(
      page,
      `const [l, c, r] = ed.canvas.getObjects();
      ed.canvas.setActiveObject(new w.fabric.ActiveSelection([l, c, r], { canvas: ed.canvas }));`,
    );
    expect(await run(page, 'return ed.getSelectionBoundsPx(0)')).toEqual({
      left: 50,
      top: 200,
      width: 400,
      height: 310,
    });
    expect(logs.some((l) => l.includes('[getSelectionBoundsPx] Objects:'))).toBe(true);
    await page.close();
  });

  test('deselectAll clears the selection and every highlight', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 50, 50), rect('b', 300, 100, 50, 50)]));
    await run(page, 'ed.selectShape("a")');
    expect(await run(page, 'return ed.hasActiveSelection()')).toBe(true);
    await takeEvents(page);
    await run(page, 'ed.deselectAll()');
    expect(await takeEvents(page)).toEqual([['shapeSelect', null]]);
    expect(
      await run(
        page,
        'return [ed.hasActiveSelection(), ...ed.canvas.getObjects().map((o) => [o.stroke, o.strokeWidth, o.shadow])]',
      ),
    ).toEqual([false, ['#FFB020', 2, null], ['#FFB020', 2, null]]);
    await page.close();
  });
});
