// Navigation with real input: wheel zoom about the cursor and its clamp, the
// view methods, middle-button and Space panning, pointer coordinates, and the
// right-click rule, also after the view moved.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import { line, names, openCanvas, pageOf, picture, rect, run, takeEvents, waitForEvent } from './canvas-page';
import { click, drag, setTool, toScreen, viewOf, zoomAndPan, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const zoomEvents = (events: [string, unknown][]) => events.filter(([n]) => n === 'zoomChange').map(([, z]) => z);
const underCursor = (v: number[], c: XY): XY => ({ x: (c.x - v[4]!) / v[0]!, y: (c.y - v[5]!) / v[3]! });

describe('wheel zoom', () => {
  test('zooms out by 0.9 and in by 1.1 about the cursor, keeping the canvas point under it', async () => {
    const { page } = await openCanvas(session);
    const c = { x: 300, y: 200 };
    await page.mouse.move(c.x, c.y);
    await page.mouse.wheel(0, 120);
    await page.waitForFunction(() =>
      (window as unknown as { events: [string][] }).events.some((e) => e[0] === 'zoomChange'),
    );
    let v = await viewOf(page);
    expect(v[0]).toBeCloseTo(0.9, 12);
    expect(underCursor(v, c).x).toBeCloseTo(300, 9);
    expect(underCursor(v, c).y).toBeCloseTo(200, 9);
    await page.mouse.move(900, 500);
    await page.mouse.wheel(0, -120);
    // a wheel without vertical movement zooms in
    await page.mouse.wheel(40, 0);
    await waitForEvent(page, 'zoomChange', 3);
    v = await viewOf(page);
    expect(v[0]).toBeCloseTo(0.9 * 1.1 * 1.1, 12);
    expect(underCursor(v, { x: 900, y: 500 }).x).toBeCloseTo(
      underCursor([0.9, 0, 0, 0.9, 30, 20], { x: 900, y: 500 }).x,
      9,
    );
    expect(zoomEvents(await takeEvents(page))).toEqual([90, 99, 109]);
    expect(await run(page, 'return ed.getZoomLevel()')).toBe(109);
    await page.close();
  });

  test.each([
    [12, -120, 1200],
    [0.1, 120, 10],
  ])('at %s a further step keeps the zoom and still raises %s', async (start, delta, percent) => {
    const { page } = await openCanvas(session);
    await run(page, `ed.zoomToLevel(${start})`);
    await takeEvents(page);
    await page.mouse.move(400, 300);
    await page.mouse.wheel(0, delta);
    await waitForEvent(page, 'zoomChange');
    expect(zoomEvents(await takeEvents(page))).toEqual([percent]);
    expect((await viewOf(page))[0]).toBe(start);
    await page.close();
  });
});

describe('view methods', () => {
  test('zoomToLevel clamps, resetView returns to identity, zoomToFit needs a picture', async () => {
    const { page } = await openCanvas(session);
    await run(page, 'ed.zoomToLevel(20); ed.zoomToLevel(0.05); ed.zoomToLevel(2.345); ed.zoomToFit(); ed.resetView()');
    expect(zoomEvents(await takeEvents(page))).toEqual([1200, 10, 235, 100]);
    expect(await viewOf(page)).toEqual([1, 0, 0, 1, 0, 0]);
    await run(page, `ed.loadImage(${JSON.stringify(await picture(page, 2000, 1000))})`);
    await waitForEvent(page, 'imageLoaded');
    await drag(page, { x: 100, y: 100 }, { x: 200, y: 150 }, { button: 'middle' });
    await run(page, 'ed.zoomToFit()');
    // picture fitted into 90 % of the canvas: 0.95 / 0.9, its centre (600, 358) on the view's centre
    let v = await viewOf(page);
    expect(v[0]).toBeCloseTo(0.95 / 0.9, 12);
    expect(toScreen(v, { x: 600, y: 358 }).x).toBeCloseTo(600, 9);
    expect(toScreen(v, { x: 600, y: 358 }).y).toBeCloseTo(358, 9);
    expect(zoomEvents(await takeEvents(page))).toEqual([106]);
    // the canvas grew after the load: the picture, still where it was placed, is fitted and centred
    await run(page, 'setArea(1000, 900)');
    await run(page, 'ed.zoomToFit()');
    v = await viewOf(page);
    // the picture is 1080 × 540 canvas pixels about (600, 358)
    const z = 0.95 * Math.min(1000 / 1080, 900 / 540);
    expect(v[0]).toBeCloseTo(z, 12);
    const topLeft = toScreen(v, { x: 60, y: 88 });
    const bottomRight = toScreen(v, { x: 1140, y: 628 });
    expect(topLeft.x).toBeCloseTo(1000 - bottomRight.x, 9);
    expect(topLeft.y).toBeCloseTo(900 - bottomRight.y, 9);
    expect(topLeft.x).toBeGreaterThan(0);
    expect(topLeft.y).toBeGreaterThan(0);
    await page.close();
  });
});

describe('panning', () => {
  test('a middle-button drag pans by the pointer movement in screen pixels, in every tool', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'line');
    await zoomAndPan(page, 2, { x: -120, y: 70 });
    expect(await viewOf(page)).toEqual([2, 0, 0, 2, -120, 70]);
    await run(page, 'ed.startCalibrationMode()');
    await drag(page, { x: 300, y: 300 }, { x: 350, y: 280 }, { button: 'middle' });
    expect(await viewOf(page)).toEqual([2, 0, 0, 2, -70, 50]);
    expect(names(await takeEvents(page))).toEqual(['zoomChange']);
    expect(
      await run(page, 'return [ed.canvas.getObjects().length, ed.view.isPanning, ed.canvas.defaultCursor]'),
    ).toEqual([0, false, 'default']);
    await page.close();
  });

  test('with Space held a drag pans instead of drawing; Space in a text field is left alone', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'line');
    await page.keyboard.down(' ');
    expect(await run(page, 'return [ed.view.spaceHeld, ed.canvas.defaultCursor]')).toEqual([true, 'grab']);
    await drag(page, { x: 300, y: 300 }, { x: 340, y: 330 });
    expect(await run(page, 'return ed.canvas.defaultCursor')).toBe('grab');
    await page.keyboard.up(' ');
    expect(await viewOf(page)).toEqual([1, 0, 0, 1, 40, 30]);
    expect(
      await run(page, 'return [ed.view.spaceHeld, ed.canvas.defaultCursor, ed.canvas.getObjects().length]'),
    ).toEqual([false, 'default', 0]);
    // a focused text field keeps its Space; Shift is tracked regardless
    await run(page, 'const i = document.createElement("input"); document.body.append(i); i.focus()');
    await page.keyboard.down(' ');
    await page.keyboard.down('Shift');
    expect(await run(page, 'return [ed.view.spaceHeld, ed.drawing.shiftHeld, document.activeElement.value]')).toEqual([
      false,
      true,
      ' ',
    ]);
    await page.keyboard.up('Shift');
    await page.keyboard.up(' ');
    await page.close();
  });

  test('pointer coordinates are canvas pixels rounded half up', async () => {
    const { page } = await openCanvas(session);
    // view [2, 0, 0, 2, 42, 0]: screen x 21 is canvas x -10.5, screen x 63 is 10.5
    await zoomAndPan(page, 2, { x: 42, y: 0 });
    await takeEvents(page);
    await page.mouse.move(21, 42);
    await page.mouse.move(63, 43);
    const coords = (await takeEvents(page, true)).filter(([n]) => n === 'mouseCoords').map(([, c]) => c);
    expect(coords.slice(-2)).toEqual([
      { x: -10, y: 21 },
      { x: 11, y: 22 },
    ]);
    await page.close();
  });
});

describe('picking after the view moved, and the right-click rule', () => {
  test('after a pan and a wheel zoom a shape is selected and opened where it is shown', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 100)]));
    await zoomAndPan(page, 1, { x: 200, y: 100 });
    await page.mouse.move(400, 300);
    await page.mouse.wheel(0, -120);
    await waitForEvent(page, 'zoomChange', 2);
    const v = await viewOf(page);
    const shown = { x: 150 * v[0]! + v[4]!, y: 150 * v[3]! + v[5]! };
    await takeEvents(page);
    await click(page, shown);
    expect(await takeEvents(page)).toEqual([['shapeSelect', expect.objectContaining({ id: 'r' })]]);
    await run(page, 'ed.deselectAll()');
    await takeEvents(page);
    await click(page, shown, 'right');
    expect(names(await takeEvents(page))).toEqual(['shapeSelect', 'shapeProperties']);
    await page.close();
  });

  test('the shape under the right-click opens and is selected, also while another is; the selected one opens over empty canvas', async () => {
    const shapes = [
      rect('a', 100, 100, 100, 100),
      line('b', { x: 400, y: 300 }, { x: 600, y: 300 }),
      rect('locked', 700, 100, 50, 50, { locked: true }),
    ];
    const { page } = await openCanvas(session, pageOf(shapes));
    await click(page, { x: 150, y: 150 });
    await takeEvents(page);
    const ids = (events: [string, unknown][]) => events.map(([n, s]) => [n, (s as { id: string }).id]);
    // a is selected; the click points at b: b is selected and opened
    await click(page, { x: 500, y: 300 }, 'right');
    expect(ids(await takeEvents(page))).toEqual([
      ['shapeSelect', 'b'],
      ['shapeProperties', 'b'],
    ]);
    expect(await run(page, 'return ed.canvas.getActiveObject()?.data?.id')).toBe('b');
    // the selected shape itself opens without a second selection
    await click(page, { x: 450, y: 303 }, 'right');
    expect(ids(await takeEvents(page))).toEqual([['shapeProperties', 'b']]);
    // over empty canvas the selected shape opens, as before
    await click(page, { x: 900, y: 600 }, 'right');
    expect(ids(await takeEvents(page))).toEqual([['shapeProperties', 'b']]);
    await run(page, 'ed.deselectAll()');
    await takeEvents(page);
    // 7 px below the line: inside its 8 px pick margin
    await click(page, { x: 500, y: 307 }, 'right');
    const events = await takeEvents(page);
    expect(events.map(([n, s]) => [n, (s as { id: string }).id])).toEqual([
      ['shapeSelect', 'b'],
      ['shapeProperties', 'b'],
    ]);
    await run(page, 'ed.deselectAll()');
    await takeEvents(page);
    for (const p of [
      { x: 500, y: 320 },
      { x: 720, y: 120 },
    ])
      await click(page, p, 'right');
    expect(await takeEvents(page)).toEqual([]);
    await page.close();
  });
});
