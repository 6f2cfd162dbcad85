// The shape commands the controller calls: resize, duplicate, show/hide,
// lock/unlock, restack, clear and delete.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import { calibration, circle, line, names, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

describe('resizeShape', () => {
  test('a rectangle gets its new drawn size from the same corner and its new values', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('r', 100, 100, 10, 5, { rotation: 30 })], { calibration: calibration(10) }),
    );
    const seen = await run<{ w: number; h: number; sx: number; left: number; top: number; angle: number }>(
      page,
      `
      ed.findShapeObject('r').set({ scaleX: 2 });
      ed.resizeShape({ shapeId: 'r', width: 2, height: 3 });
      const o = ed.findShapeObject('r');
      return { w: o.width, h: o.height, sx: o.scaleX, left: o.left, top: o.top, angle: o.angle };`,
    );
    expect(seen).toEqual({ w: 20, h: 30, sx: 1, left: 100, top: 100, angle: 30 });
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapesChange', 'shapeUpdate']);
    expect(ev[1]![1]).toMatchObject({ width: 2, height: 3, area: 6, perimeter: 10, measurement: 50 });
    await page.close();
  });

  test('a request that does not fit the shape still takes a step and reports it; no calibration: a rectangle at factor 1, a line not at all', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('r', 100, 100, 10, 5), line('l', { x: 10, y: 10 }, { x: 50, y: 10 })], {
        calibration: calibration(10),
      }),
    );
    await run(page, `ed.resizeShape({ shapeId: 'r', length: 4 }); ed.resizeShape({ shapeId: 'zz', length: 4 });`);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapesChange', 'shapeUpdate']);
    expect(ev[1]![1]).toMatchObject({ width: 10, height: 5, area: 50 });
    // without a calibration the drawing takes the size a rebuild would give it, from the same corner
    await run(page, `w.setProps({ calibration: null }); ed.resizeShape({ shapeId: 'r', width: 30, height: 20 });`);
    const unscaled = await takeEvents(page);
    expect(names(unscaled)).toEqual(['shapesChange', 'shapeUpdate']);
    expect(unscaled[1]![1]).toMatchObject({ x: 100, y: 100, width: 30, height: 20, area: 600 });
    expect(await run(page, `const o = ed.findShapeObject('r'); return [o.width, o.height, o.left, o.top];`)).toEqual([
      30, 20, 100, 100,
    ]);
    // a line, and a request that does not fit the shape, change nothing there
    await run(page, `ed.resizeShape({ shapeId: 'l', length: 4 }); ed.resizeShape({ shapeId: 'r', length: 4 });`);
    expect(await takeEvents(page)).toEqual([]);
    expect(await run(page, `return ed.getAllShapes()[1].end;`)).toEqual({ x: 50, y: 10 });
    await page.close();
  });

  test('a moved line keeps its centre and direction', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([line('l', { x: 100, y: 100 }, { x: 200, y: 200 })], { calibration: calibration(10) }),
    );
    const seen = await run<{
      start: { x: number; y: number };
      end: { x: number; y: number };
      live: { start: { x: number; y: number } };
    }>(
      page,
      `
      const o = ed.findShapeObject('l');
      o.set({ left: o.left + 50, top: o.top + 10 }); o.setCoords();
      ed.resizeShape({ shapeId: 'l', length: Math.SQRT2 * 5 });
      return { ...ed.findShapeObject('l').data, live: ed.getAllShapes()[0] };`,
    );
    // centre (200, 160), direction 45°, 50·√2 px long
    expect(seen.start.x).toBeCloseTo(175, 6);
    expect(seen.start.y).toBeCloseTo(135, 6);
    expect(seen.end.x).toBeCloseTo(225, 6);
    expect(seen.end.y).toBeCloseTo(185, 6);
    expect(seen.live.start.x).toBeCloseTo(175, 6);
    expect(seen.live.start.y).toBeCloseTo(135, 6);
    expect((await takeEvents(page))[1]![1]).toMatchObject({ length: Math.SQRT2 * 5, measurement: Math.SQRT2 * 5 });
    await page.close();
  });

  test.each([
    [
      { radius: 2 },
      { rx: 20, ry: 20 },
      { radiusX: 2, radiusY: 2, area: 4 * Math.PI, perimeter: 4 * Math.PI, isEllipse: false },
    ],
    [
      { radiusX: 3, radiusY: 1 },
      { rx: 30, ry: 10 },
      { radiusX: 3, radiusY: 1, area: 3 * Math.PI, perimeter: 2 * Math.PI * Math.sqrt(5), isEllipse: true },
    ],
  ])('a circle resized with %o', async (req, drawn, values) => {
    const { page } = await openCanvas(session, pageOf([circle('c', 300, 300, 5, 5)], { calibration: calibration(10) }));
    const seen = await run<{ rx: number; ry: number; left: number; top: number }>(
      page,
      `
      ed.resizeShape({ shapeId: 'c', ...${JSON.stringify(req)} });
      const o = ed.findShapeObject('c');
      return { rx: o.rx, ry: o.ry, left: o.left, top: o.top };`,
    );
    expect(seen).toEqual({ ...drawn, left: 300, top: 300 });
    const update = (await takeEvents(page))[1]![1] as Record<string, number | boolean>;
    for (const [k, v] of Object.entries(values)) {
      if (typeof v === 'number') expect(update[k]).toBeCloseTo(v, 9);
      else expect(update[k]).toBe(v);
    }
    await page.close();
  });
});

describe('duplicateShape', () => {
  test('the copy lies 20 px off in the shape own look, with a new id and times, selected', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('r', 100, 100, 100, 50), line('l', { x: 300, y: 300 }, { x: 400, y: 300 })]),
    );
    await page.mouse.click(150, 125);
    await takeEvents(page);
    const t0 = Date.now();
    const seen = await run<{ left: number; done: number; count: number; top: string }>(
      page,
      `
      let done = 0;
      const rec = ed.getAllShapes()[0];
      ed.duplicateShape({ ...rec, label: 'copy of caller' }, () => { done += 1; });
      const objs = ed.canvas.getObjects();
      const o = objs[objs.length - 1];
      return { left: o.left, done, count: objs.length, top: o.data.id };`,
    );
    expect(seen).toMatchObject({ left: 120, done: 1, count: 3 });
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', 'shapesChange', 'shapeCreate']);
    const made = ev[2]![1] as {
      id: string;
      x: number;
      y: number;
      label: string;
      createdAt: number;
      updatedAt: number;
      strokeColor: string;
    };
    expect(ev[0]![1]).toEqual(made);
    expect(made.id).not.toBe('r');
    expect(made.id).toBe(seen.top);
    expect(made).toMatchObject({ x: 120, y: 120, label: 'copy of caller', strokeColor: '#FFB020' });
    expect(made.createdAt).toBeGreaterThanOrEqual(t0);
    expect(made.updatedAt).toBe(made.createdAt);
    // the copy is now the highlighted one; the original went back to its own look
    const looks = await run<{ stroke: string; width: number }[]>(
      page,
      `return ed.shapeObjects().map((o) => ({ stroke: o.stroke, width: o.strokeWidth }));`,
    );
    expect(looks[0]).toEqual({ stroke: '#FFB020', width: 2 });
    expect(looks[2]).toEqual({ stroke: '#00ffff', width: 4 });
    await run(page, `ed.canvas.discardActiveObject();`);
    expect(await run(page, `const o = ed.shapeObjects()[2]; return [o.stroke, o.strokeWidth, o.shadow];`)).toEqual([
      '#FFB020',
      2,
      null,
    ]);
    await page.close();
  });

  test('a duplicated line keeps the line handling and follows the record lock', async () => {
    const { page } = await openCanvas(session, pageOf([line('l', { x: 300, y: 300 }, { x: 400, y: 300 })]));
    const seen = await run<Record<string, unknown>>(
      page,
      `
      ed.duplicateShape({ ...ed.getAllShapes()[0], locked: true });
      const o = ed.shapeObjects()[1];
      return { padding: o.padding, hasControls: o.hasControls, caching: o.objectCaching, selectable: o.selectable, start: o.data.start };`,
    );
    expect(seen).toEqual({
      padding: 8,
      hasControls: false,
      caching: false,
      selectable: false,
      start: { x: 320, y: 320 },
    });
    await page.close();
  });
});

describe('visibility, lock and order', () => {
  test('toggling visibility and lock reports the record and takes no history step', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 50, { visible: undefined })]));
    const seen = await run<unknown[]>(
      page,
      `
      const o = ed.findShapeObject('r'); const out = [];
      ed.toggleShapeVisibility('r'); out.push([o.visible, o.data.visible]);
      ed.toggleShapeVisibility('r'); out.push([o.visible, o.data.visible]);
      ed.toggleShapeLock('r'); out.push([o.selectable, o.evented, o.data.locked]);
      ed.toggleShapeLock('r'); out.push([o.selectable, o.evented, o.data.locked]);
      ed.toggleShapeLock('none'); ed.toggleShapeVisibility('none');
      out.push(ed.undo());
      return out;`,
    );
    expect(seen).toEqual([[false, false], [true, true], [false, false, true], [true, true, false], false]);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeUpdate', 'shapeUpdate', 'shapeUpdate', 'shapeUpdate']);
    expect(ev.map((e) => e[1] as { visible: boolean; locked: boolean })).toMatchObject([
      { visible: false, locked: false },
      { visible: true },
      { locked: true },
      { locked: false },
    ]);
    await page.close();
  });

  test('a locked shape cannot be picked by a click until it is unlocked', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 50, { locked: true })]));
    await page.mouse.click(150, 125);
    expect(await takeEvents(page)).toEqual([]);
    await run(page, `ed.toggleShapeLock('r');`);
    await takeEvents(page);
    await page.mouse.click(150, 125);
    expect(names(await takeEvents(page))).toEqual(['shapeSelect']);
    await page.close();
  });

  test('reorderShapes stacks the ids bottom first from the lowest shape; none: nothing', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('a', 0, 0, 1, 1), rect('b', 0, 0, 1, 1), rect('c', 0, 0, 1, 1)]),
    );
    const order = await run<string[]>(
      page,
      `
      const ring = new w.fabric.Circle({ radius: 6 }); ring.data = { isSnapIndicator: true };
      ed.canvas.insertAt(0, ring);
      ed.reorderShapes(['c', 'a', 'b']);
      return ed.canvas.getObjects().map((o) => o.data.id ?? 'ring');`,
    );
    expect(order).toEqual(['ring', 'c', 'a', 'b']);
    expect(await takeEvents(page)).toEqual([['shapesReordered', { order: ['c', 'a', 'b'] }]]);
    const empty = await openCanvas(session);
    await run(empty.page, `ed.reorderShapes(['x']);`);
    expect(await takeEvents(empty.page)).toEqual([]);
    await empty.page.close();
    await page.close();
  });
});

describe('clear and delete', () => {
  test('clearAllShapes removes shapes and markers in one step; on an empty page nothing happens', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('a', 0, 0, 1, 1), line('l', { x: 0, y: 0 }, { x: 5, y: 5 })]),
    );
    const left = await run<number>(
      page,
      `
      const m = new w.fabric.Circle({ radius: 6 }); m.data = { isCalibrationMarker: true }; ed.canvas.add(m);
      ed.canvas.add(new w.fabric.Rect({ width: 3, height: 3 }));
      ed.clearAllShapes();
      return ed.canvas.getObjects().length;`,
    );
    expect(left).toBe(1);
    expect(await takeEvents(page)).toEqual([['shapesChange', []]]);
    await run(page, `ed.clearAllShapes();`);
    expect(await takeEvents(page)).toEqual([]);
    expect(await run(page, `return ed.undo() && ed.getAllShapes().length;`)).toBe(2);
    await page.close();
  });

  test('deleting the selected shape clears the selection and takes a step', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50), rect('b', 400, 100, 100, 50)]));
    await page.mouse.click(150, 125);
    await takeEvents(page);
    await run(page, `ed.deleteShape('a'); ed.deleteShape('zz');`);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', 'shapesChange']);
    expect(ev[0]![1]).toBeNull();
    expect((ev[1]![1] as { id: string }[]).map((s) => s.id)).toEqual(['b']);
    await page.close();
  });

  test('deleting a member of a multiple selection drops the selection first', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50), rect('b', 400, 100, 100, 50)]));
    const seen = await run<unknown>(
      page,
      `
      ed.canvas.setActiveObject(new w.fabric.ActiveSelection(ed.shapeObjects(), { canvas: ed.canvas }));
      ed.deleteShape('a');
      const b = ed.getAllShapes()[0];
      return { active: ed.canvas.getActiveObject() ?? null, ids: ed.getAllShapes().map((s) => s.id), bx: b.x };`,
    );
    expect(seen).toEqual({ active: null, ids: ['b'], bx: 400 });
    await page.close();
  });
});
