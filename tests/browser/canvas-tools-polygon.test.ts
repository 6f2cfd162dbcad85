// The polygon's life with real clicks: pending across releases and tool changes,
// closed by finishPolygon (the controller's Enter), abandoned by cancelDrawing
// (Escape) and by the loss of window focus, and its last vertex taken back.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, openSession, type Session } from './harness';
import { names, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';
import { click, drag, setTool, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const state = (page: Page) =>
  run<{ vertices: XY[]; marks: number; onCanvas: number; drawing: boolean; objects: number }>(
    page,
    `return {
      vertices: ed.drawing.polygonPoints,
      marks: ed.drawing.polygonMarks.length,
      onCanvas: ed.drawing.polygonMarks.filter((m) => ed.canvas.contains(m)).length,
      drawing: ed.drawing.isDrawing,
      objects: ed.canvas.getObjects().length,
    }`,
  );

async function clickAll(page: Page, points: XY[]): Promise<void> {
  for (const p of points) await click(page, p);
}

describe('a pending polygon', () => {
  test('survives releases and a drag with another tool, and appends to the same vertices', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'polygon');
    await clickAll(page, [
      { x: 100, y: 100 },
      { x: 300, y: 100 },
    ]);
    expect(await state(page)).toMatchObject({
      vertices: [
        { x: 100, y: 100 },
        { x: 300, y: 100 },
      ],
      marks: 3,
      onCanvas: 3,
      drawing: true,
    });
    await setTool(page, 'line');
    await drag(page, { x: 500, y: 500 }, { x: 600, y: 550 });
    expect(names(await takeEvents(page))).toEqual([
      'shapesChange',
      'shapeUpdate',
      'shapeCreate',
      'shapeSelect',
      'toolChange',
    ]);
    expect(await state(page)).toMatchObject({ marks: 3, onCanvas: 3, drawing: false });
    await setTool(page, 'polygon');
    // two clicks on one spot give two equal vertices
    await clickAll(page, [
      { x: 300, y: 300 },
      { x: 300, y: 300 },
    ]);
    expect((await state(page)).vertices).toHaveLength(4);
    await takeEvents(page);
    await run(page, 'ed.finishPolygon()');
    const events = await takeEvents(page);
    expect(names(events)).toEqual(['shapesChange', 'shapeCreate', 'toolChange']);
    expect(events[1]![1]).toMatchObject({
      type: 'polygon',
      points: [
        { x: 100, y: 100 },
        { x: 300, y: 100 },
        { x: 300, y: 300 },
        { x: 300, y: 300 },
      ],
      area: 20000,
    });
    expect((events[0]![1] as unknown[]).map((s) => (s as { type: string }).type)).toEqual(['line', 'polygon']);
    expect(await state(page)).toMatchObject({ vertices: [], marks: 0, drawing: false, objects: 2 });
    await page.close();
  });

  test('finishPolygon below three vertices removes the marks and creates nothing', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'polygon');
    await clickAll(page, [
      { x: 100, y: 100 },
      { x: 200, y: 100 },
    ]);
    await takeEvents(page);
    await run(page, 'ed.finishPolygon()');
    expect(await takeEvents(page)).toEqual([]);
    expect(await state(page)).toEqual({ vertices: [], marks: 0, onCanvas: 0, drawing: false, objects: 0 });
    expect(await run(page, 'return ed.currentTool')).toBe('polygon');
    await page.close();
  });

  test.each([
    ['cancelDrawing (Escape)', 'ed.cancelDrawing()'],
    ['the window losing focus', 'window.dispatchEvent(new Event("blur"))'],
  ])('%s discards it and leaves shapes, calibration marks and the ring', async (_name, action) => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('locked', 600, 100, 50, 50, { locked: true }), rect('r', 800, 100, 50, 50)]),
    );
    await run(page, 'ed.startCalibrationMode()');
    await clickAll(page, [
      { x: 400, y: 600 },
      { x: 500, y: 600 },
    ]);
    await page.mouse.move(803, 103);
    await setTool(page, 'polygon');
    await clickAll(page, [
      { x: 100, y: 100 },
      { x: 200, y: 100 },
      { x: 200, y: 200 },
    ]);
    await takeEvents(page);
    await run(page, action);
    expect(await takeEvents(page)).toEqual([]);
    expect(await state(page)).toMatchObject({ vertices: [], marks: 0, drawing: false });
    // two shapes, three calibration marks, the snap ring
    expect(await state(page)).toMatchObject({ objects: 6 });
    expect(await run(page, 'return ed.currentTool')).toBe('polygon');
    await page.close();
  });

  test('the window losing focus in the middle of a line drag discards the line', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'line');
    await page.mouse.move(100, 100);
    await page.mouse.down();
    await page.mouse.move(300, 200, { steps: 3 });
    await page.keyboard.down('Shift');
    await run(page, 'window.dispatchEvent(new Event("blur"))');
    expect(
      await run(page, 'return [ed.drawing.shiftHeld, ed.drawing.isDrawing, ed.canvas.getObjects().length]'),
    ).toEqual([false, false, 0]);
    await page.mouse.up();
    await page.keyboard.up('Shift');
    expect(await takeEvents(page)).toEqual([]);
    await page.close();
  });

  test('undoLastPolygonPoint drops the last vertex, redraws the marks, and needs the polygon tool', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'polygon');
    await clickAll(page, [
      { x: 100, y: 100 },
      { x: 200, y: 100 },
      { x: 200, y: 200 },
    ]);
    await setTool(page, 'select');
    expect(await run(page, 'return ed.undoLastPolygonPoint()')).toBe(false);
    await setTool(page, 'polygon');
    expect(await run(page, 'return ed.undoLastPolygonPoint()')).toBe(true);
    expect(await state(page)).toMatchObject({
      vertices: [
        { x: 100, y: 100 },
        { x: 200, y: 100 },
      ],
      marks: 3,
      onCanvas: 3,
      objects: 3,
    });
    await run(page, 'ed.undoLastPolygonPoint(); ed.undoLastPolygonPoint()');
    // the only vertex dropped: the polygon stays in progress with none
    expect(await state(page)).toMatchObject({ vertices: [], marks: 0, objects: 0, drawing: true });
    expect(await run(page, 'return ed.undoLastPolygonPoint()')).toBe(false);
    await clickAll(page, [{ x: 50, y: 50 }]);
    expect((await state(page)).vertices).toEqual([{ x: 50, y: 50 }]);
    await page.close();
  });

  test('vertices snap, and the ring does not follow the pointer while the polygon is pending', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 300, 300, 50, 50)]));
    await setTool(page, 'polygon');
    await page.mouse.move(296, 295);
    await clickAll(page, [{ x: 296, y: 295 }]);
    expect((await state(page)).vertices).toEqual([{ x: 300, y: 300 }]);
    // the ring keeps the state it had at the first vertex
    await page.mouse.move(600, 600, { steps: 3 });
    expect(await run(page, 'return [ed.snap.ring.visible, ed.snap.ring.left, ed.snap.ring.top]')).toEqual([
      true,
      300,
      300,
    ]);
    await clickAll(page, [
      { x: 600, y: 600 },
      { x: 352, y: 348 },
    ]);
    expect((await state(page)).vertices).toEqual([
      { x: 300, y: 300 },
      { x: 600, y: 600 },
      { x: 350, y: 350 },
    ]);
    await page.close();
  });
});
