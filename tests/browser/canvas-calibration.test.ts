// Calibration picking with real clicks, and setCalibration's rescaling of the
// records, the history and the clipboard, including scale factors it refuses.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, openSession, type Session } from './harness';
import { calibration, circle, freehand, line, openCanvas, pageOf, polygon, rect, run, takeEvents } from './canvas-page';
import { click, setTool } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const marks = (page: Page) =>
  run<string[]>(
    page,
    'return ed.canvas.getObjects().filter((o) => o.data?.isCalibrationMarker).map((o) => (o instanceof w.fabric.Circle ? "Circle" : o instanceof w.fabric.Line ? "Line" : "?") + (o.strokeDashArray ? ":dashed" : ""))',
  );

const records = (page: Page) => run<Record<string, unknown>[]>(page, 'return ed.getAllShapes()');

describe('picking', () => {
  test('two clicks give point A, then both points and their distance; three marks stay', async () => {
    const { page, problems } = await openCanvas(session);
    await run(page, 'ed.startCalibrationMode()');
    expect(await run(page, 'return ed.canvas.defaultCursor')).toBe('crosshair');
    await click(page, { x: 100, y: 200 });
    expect(await takeEvents(page)).toEqual([['calibrationPoint', { point: 'A', coords: { x: 100, y: 200 } }]]);
    await click(page, { x: 400, y: 600 });
    expect(await takeEvents(page)).toEqual([
      ['calibrationComplete', { pointA: { x: 100, y: 200 }, pointB: { x: 400, y: 600 }, pixelDistance: 500 }],
    ]);
    expect(await marks(page)).toEqual(['Circle', 'Circle', 'Line:dashed']);
    expect(
      await run(page, 'return [ed.calibrationState.picking, ed.calibrationState.pointA, ed.canvas.defaultCursor]'),
    ).toEqual([false, null, 'default']);
    // a further click is no calibration click, and the marks are no shapes
    await click(page, { x: 500, y: 100 });
    expect(await takeEvents(page)).toEqual([]);
    expect(await run(page, 'return [ed.getAllShapes().length, ed.runGeometrySelfCheck().checked]')).toEqual([0, 0]);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('at zoom 2 the screen point (200, 100) picks the canvas point (100, 50), unsnapped, also with Space held', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 105, 55, 50, 50)]));
    await run(page, 'ed.zoomToLevel(2); ed.startCalibrationMode()');
    await takeEvents(page);
    await page.mouse.move(200, 100);
    // the ring shows the corner (105, 55), yet the pick takes the raw pointer
    expect(await run(page, 'return ed.snap.ring.visible')).toBe(true);
    await page.keyboard.down(' ');
    await click(page, { x: 200, y: 100 });
    await page.keyboard.up(' ');
    expect(await takeEvents(page)).toEqual([['calibrationPoint', { point: 'A', coords: { x: 100, y: 50 } }]]);
    expect((await run<number[]>(page, 'return [...ed.canvas.viewportTransform]')).slice(4)).toEqual([0, 0]);
    await page.close();
  });

  test('a right-button press is ignored while picking, and nothing is drawn with a drawing tool', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'line');
    await run(page, 'ed.startCalibrationMode()');
    await click(page, { x: 300, y: 300 }, 'right');
    expect(await run(page, 'return ed.calibrationState.pointA')).toBeNull();
    await page.mouse.move(300, 300);
    await page.mouse.down();
    await page.mouse.move(400, 350, { steps: 3 });
    await page.mouse.up();
    const events = await takeEvents(page);
    expect(events).toEqual([['calibrationPoint', { point: 'A', coords: { x: 300, y: 300 } }]]);
    expect(await run(page, 'return ed.canvas.getObjects().length')).toBe(1);
    await page.close();
  });

  test('a new start removes the old marks; a cancel after one click forgets point A', async () => {
    const { page } = await openCanvas(session);
    await run(page, 'ed.startCalibrationMode()');
    await click(page, { x: 100, y: 100 });
    await click(page, { x: 200, y: 100 });
    await run(page, 'ed.startCalibrationMode()');
    expect(await marks(page)).toEqual([]);
    await click(page, { x: 300, y: 300 });
    expect(await marks(page)).toEqual(['Circle']);
    await run(page, 'ed.cancelCalibrationMode()');
    expect(await marks(page)).toEqual([]);
    expect(await run(page, 'return [ed.calibrationState.picking, ed.calibrationState.pointA]')).toEqual([false, null]);
    await takeEvents(page);
    await click(page, { x: 400, y: 400 });
    expect(await takeEvents(page)).toEqual([]);
    await page.close();
  });

  test('the same point twice is accepted with distance 0', async () => {
    const { page } = await openCanvas(session);
    await run(page, 'ed.startCalibrationMode()');
    await click(page, { x: 250, y: 250 });
    await click(page, { x: 250, y: 250 });
    const done = (await takeEvents(page)).find(([n]) => n === 'calibrationComplete')![1];
    expect(done).toEqual({ pointA: { x: 250, y: 250 }, pointB: { x: 250, y: 250 }, pixelDistance: 0 });
    await page.close();
  });
});

describe('setCalibration', () => {
  test.each([
    [
      'a 10 m line at scale 10 rescaled to 20 ft',
      line('l', { x: 0, y: 0 }, { x: 100, y: 0 }, { length: 10, measurement: 10 }),
      10,
      calibration(20, 'ft'),
      { length: 5, measurement: 5, unit: 'ft' },
    ],
    [
      'a 10 × 5 rectangle shown as width, scale 10 to 20',
      rect('r', 100, 100, 10, 5, { showAs: 'width', measurement: 10 }),
      10,
      calibration(20),
      { width: 5, height: 2.5, area: 12.5, perimeter: 15, measurement: 5 },
    ],
    [
      'a polygon with area 100 and perimeter 40, r = 0.5',
      polygon(
        'p',
        [
          { x: 0, y: 0 },
          { x: 100, y: 0 },
          { x: 0, y: 100 },
        ],
        { area: 100, perimeter: 40, measurement: 100 },
      ),
      10,
      calibration(20),
      { area: 25, perimeter: 20, measurement: 25 },
    ],
    [
      'a circle shown as diameter',
      circle('c', 300, 300, 4, 2, { showAs: 'diameter', perimeter: 20, measurement: 6 }),
      5,
      calibration(10, 'cm'),
      { radiusX: 2, radiusY: 1, area: 2 * Math.PI, perimeter: 10, measurement: 3, unit: 'cm' },
    ],
    [
      'a freehand path gets its perimeter',
      freehand(
        'f',
        [
          { x: 0, y: 0 },
          { x: 30, y: 40 },
        ],
        { measurement: 50 },
      ),
      1,
      calibration(4, 'cm'),
      { measurement: 12.5, perimeter: 12.5, unit: 'cm' },
    ],
  ])('%s', async (_name, shape, sf, next, expected) => {
    const { page } = await openCanvas(session, pageOf([shape], { calibration: calibration(sf) }));
    await takeEvents(page);
    await run(page, `ed.setCalibration(${JSON.stringify(next)})`);
    const [after] = await records(page);
    for (const [k, v] of Object.entries(expected)) {
      if (typeof v === 'number') expect(after![k] as number, k).toBeCloseTo(v, 10);
      else expect(after![k], k).toBe(v);
    }
    expect(after!.updatedAt).toBe(1000);
    // no event, no history step
    expect(await takeEvents(page)).toEqual([]);
    expect(await run(page, 'return ed.undo()')).toBe(false);
    await page.close();
  });

  test('shapes drawn without calibration are rescaled from factor 1 by the first calibration', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'line');
    await page.mouse.move(100, 100);
    await page.mouse.down();
    await page.mouse.move(200, 100, { steps: 3 });
    await page.mouse.up();
    await setTool(page, 'rectangle');
    await page.mouse.move(300, 300);
    await page.mouse.down();
    await page.mouse.move(340, 320, { steps: 3 });
    await page.mouse.up();
    await run(page, `ed.setCalibration(${JSON.stringify(calibration(4, 'cm'))})`);
    const [l, r] = await records(page);
    expect(l).toMatchObject({ length: 25, measurement: 25, unit: 'cm' });
    expect(r).toMatchObject({ width: 10, height: 5, area: 800 / 16, perimeter: 30, unit: 'cm' });
    await page.close();
  });

  test('the same scale factor changes no value and no unit', async () => {
    const shape = rect('r', 100, 100, 10, 5);
    const { page } = await openCanvas(session, pageOf([shape], { calibration: calibration(10) }));
    await run(page, `ed.setCalibration(${JSON.stringify(calibration(10, 'ft'))})`);
    expect((await records(page))[0]).toEqual(shape);
    expect(await run(page, 'return ed.calibration.unit')).toBe('ft');
    await page.close();
  });

  test('stepping back or forth past a rescale, or pasting after it, draws every shape at its own size', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 10, 5)], { calibration: calibration(10) }));
    const size = () =>
      run<number[]>(
        page,
        'return ed.canvas.getObjects().map((o) => [Math.round(o.width * o.scaleX), Math.round(o.height * o.scaleY)]).flat()',
      );
    // one more step before the rescale: a circle of radius 2 units (20 px)
    await run(page, `ed.restoreShape(${JSON.stringify(circle('c', 400, 300, 2, 2))}); ed.pushHistory()`);
    await run(page, 'ed.selectShape("r"); ed.copySelection()');
    await run(page, `ed.setCalibration(${JSON.stringify(calibration(20, 'ft'))})`);
    expect(await size()).toEqual([100, 50, 40, 40]);
    expect(await run(page, 'return ed.undo()')).toBe(true);
    expect(await size()).toEqual([100, 50]);
    expect((await records(page))[0]).toMatchObject({ width: 5, height: 2.5, unit: 'ft' });
    expect(await run(page, 'return ed.redo()')).toBe(true);
    expect(await size()).toEqual([100, 50, 40, 40]);
    expect((await records(page))[1]).toMatchObject({ radiusX: 1, radiusY: 1, unit: 'ft' });
    await run(page, 'ed.pasteShape(); ed.undo(); ed.redo()');
    expect(await size()).toEqual([100, 50, 40, 40, 100, 50]);
    expect((await records(page))[2]).toMatchObject({ width: 5, height: 2.5, unit: 'ft' });
    await page.close();
  });

  test.each([
    ['0 (two picks on one point)', 0],
    ['not a number', Number.NaN],
    ['infinite', Number.POSITIVE_INFINITY],
    ['negative', -2],
  ])('a scale factor that is %s is refused', async (_name, sf) => {
    const shape = rect('r', 100, 100, 10, 5);
    const { page, logs } = await openCanvas(session, pageOf([shape], { calibration: calibration(10) }));
    await page.evaluate((sf) => {
      const w = window as unknown as { editor: { setCalibration(c: object): void } };
      w.editor.setCalibration({
        pixelDistance: 0,
        realDistance: 2,
        unit: 'ft',
        pointA: { x: 1, y: 1 },
        pointB: { x: 1, y: 1 },
        scaleFactor: sf,
      });
    }, sf);
    expect((await records(page))[0]).toEqual(shape);
    expect(await run(page, 'return [ed.calibration.scaleFactor, ed.calibration.unit]')).toEqual([10, 'm']);
    expect(logs.some((l) => l.startsWith('warning: [Calibration] Refused'))).toBe(true);
    await page.close();
  });
});
