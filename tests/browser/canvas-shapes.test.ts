// The canvas surface, its shape drawings and the rules that keep records and
// drawings in step, in Chromium with the canvas mounted alone.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import {
  calibration,
  circle,
  freehand,
  line,
  openCanvas,
  pageOf,
  polygon,
  rect,
  run,
  type CanvasWindow,
} from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const mixed = [
  line('l1', { x: 100, y: 100 }, { x: 300, y: 100 }),
  rect('r1', 400, 100, 10, 5, { locked: true }),
  { id: 'x1', type: 'triangle' },
  circle('c1', 700, 300, 3, 1, { opacity: undefined }),
  polygon(
    'p1',
    [
      { x: 100, y: 400 },
      { x: 200, y: 400 },
      { x: 150, y: 500 },
    ],
    { visible: false },
  ),
  freehand(
    'f1',
    [
      { x: 500, y: 500 },
      { x: 520, y: 510 },
      { x: 560, y: 540 },
    ],
    { visible: undefined },
  ),
];

describe('shape drawings', () => {
  test('mount draws each type with its look and handling; unknown types are skipped', async () => {
    const { page, problems } = await openCanvas(session, pageOf(mixed as never, { calibration: calibration(10) }));
    const seen = await page.evaluate(() => {
      const ed = (window as unknown as CanvasWindow).editor;
      return {
        size: [ed.getCanvasWidth(), ed.getCanvasHeight()],
        wrapper: document.querySelector('.canvas-wrapper canvas') !== null,
        saved: ed.isAtSavedState(),
        undo: ed.undo(),
        objects: ed.canvas!.getObjects().map((o) => {
          const r = o.getBoundingRect();
          return {
            kind: o.constructor.name,
            id: (o as unknown as { data: { id: string } }).data.id,
            visibleInRecord: (o as unknown as { data: { visible?: boolean } }).data.visible,
            fill: o.fill,
            stroke: o.stroke,
            opacity: o.opacity,
            visible: o.visible,
            selectable: o.selectable,
            evented: o.evented,
            hasControls: o.hasControls,
            lockScalingX: o.lockScalingX,
            objectCaching: o.objectCaching,
            padding: o.padding,
            perPixel: o.perPixelTargetFind,
            cap: o.strokeLineCap,
            box: [r.left, r.top, r.width, r.height].map(Math.round),
          };
        }),
      };
    });
    expect(seen.size).toEqual([1200, 716]);
    expect(seen.wrapper).toBe(true);
    expect(seen.saved).toBe(true);
    expect(seen.undo).toBe(false);
    const byId = Object.fromEntries(seen.objects.map((o) => [o.id, o]));
    expect(seen.objects.map((o) => o.id)).toEqual(['l1', 'r1', 'c1', 'p1', 'f1']);
    expect(byId.l1).toMatchObject({
      fill: 'transparent',
      hasControls: false,
      lockScalingX: true,
      objectCaching: false,
      padding: 8,
    });
    // rectangle 10 x 5 at scale factor 10: 100 x 50 px from its corner (box includes the 2 px stroke)
    expect(byId.r1).toMatchObject({ box: [400, 100, 102, 52], selectable: false, evented: false, hasControls: true });
    expect(byId.c1).toMatchObject({ box: [669, 289, 62, 22], opacity: 1 });
    expect(byId.p1).toMatchObject({ visible: false, visibleInRecord: false });
    expect(byId.f1).toMatchObject({
      fill: 'transparent',
      perPixel: true,
      cap: 'round',
      hasControls: false,
      objectCaching: false,
      visible: true,
      visibleInRecord: true,
    });
    expect(problems.errors).toEqual([]);
    expect(problems.violations).toEqual([]);
    await page.close();
  });

  test('getAllShapes and the self-check leave out calibration marks and the snap ring', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([line('l1', { x: 10, y: 10 }, { x: 90, y: 10 }), rect('r1', 100, 100, 50, 20)]),
    );
    const seen = await page.evaluate(() => {
      const w = window as unknown as CanvasWindow;
      const ed = w.editor;
      const mark = (data: object) => {
        const o = new w.fabric.Circle({ radius: 6, left: 50, top: 50, selectable: false, evented: false });
        (o as unknown as { data: object }).data = data;
        ed.canvas!.add(o);
      };
      mark({ isCalibrationMarker: true });
      mark({ isCalibrationMarker: true });
      mark({ isSnapIndicator: true });
      ed.canvas!.add(new w.fabric.Rect({ width: 5, height: 5 }));
      return { ids: ed.getAllShapes().map((s) => s.id), check: ed.runGeometrySelfCheck() };
    });
    expect(seen.ids).toEqual(['l1', 'r1']);
    expect(seen.check).toEqual({ ok: true, checked: 2, mismatches: 0, details: [] });
    await page.close();
  });

  test('drift between record and drawing is found by the self-check and corrected by normalisation', async () => {
    const shapes = [
      rect('r1', 100, 100, 50, 20),
      line('l1', { x: 10, y: 10 }, { x: 90, y: 10 }),
      polygon('p1', [
        { x: 300, y: 300 },
        { x: 400, y: 300 },
        { x: 350, y: 380 },
      ]),
      freehand('f1', [
        { x: 500, y: 500 },
        { x: 520, y: 510 },
        { x: 560, y: 540 },
      ]),
      circle('c1', 700, 300, 30, 30),
    ];
    const { page } = await openCanvas(session, pageOf(shapes));
    const seen = await page.evaluate(() => {
      const ed = (window as unknown as CanvasWindow).editor;
      const objs = ed.shapeObjects();
      const data = (i: number) => (objs[i] as unknown as { data: Record<string, unknown> }).data;
      (data(0).x as number) += 1; // record drifted 1 px
      objs[1]!.set({ left: objs[1]!.left + 0.5 }); // within 0.75 px: no mismatch
      objs[2]!.set({ left: objs[2]!.left + 5, top: objs[2]!.top - 5, angle: 30 }); // the drawing moved and turned
      objs[3]!.set({ left: objs[3]!.left + 10 });
      for (const o of objs) o.setCoords();
      const before = ed.runGeometrySelfCheck();
      const updatedBefore = data(0).updatedAt;
      const count = ed.normalizeAllShapeData();
      const after = ed.runGeometrySelfCheck();
      return {
        before,
        count,
        after,
        rx: data(0).x,
        updated: (data(0).updatedAt as number) > (updatedBefore as number),
        path: data(3).path,
        p: data(2).points,
      };
    });
    expect(seen.before.mismatches).toBe(3);
    expect(seen.before.details).toEqual(['rectangle:r1', 'polygon:p1', 'freehand:f1']);
    expect(seen.before.ok).toBe(false);
    expect(seen.count).toBe(3);
    expect(seen.after).toEqual({ ok: true, checked: 5, mismatches: 0, details: [] });
    expect(seen.rx).toBeCloseTo(100, 9);
    expect(seen.updated).toBe(true);
    expect(seen.path).toBe('M 510 500 L 530 510 L 570 540');
    await page.close();
  });

  test('positions are read in canvas pixels also inside a multiple selection', async () => {
    const shapes = [
      rect('r1', 100, 100, 50, 20),
      line('l1', { x: 300, y: 300 }, { x: 400, y: 350 }),
      polygon('p1', [
        { x: 500, y: 100 },
        { x: 600, y: 100 },
        { x: 550, y: 200 },
      ]),
    ];
    const { page } = await openCanvas(session, pageOf(shapes));
    const seen = await page.evaluate(() => {
      const w = window as unknown as CanvasWindow;
      const ed = w.editor;
      const before = ed.getAllShapes();
      const sel = new w.fabric.ActiveSelection(ed.shapeObjects(), { canvas: ed.canvas! });
      ed.canvas!.setActiveObject(sel);
      const inside = ed.getAllShapes();
      sel.set({ left: sel.left + 40, top: sel.top + 10 });
      sel.setCoords();
      const moved = ed.getAllShapes();
      return { before, inside, moved };
    });
    expect(seen.inside).toEqual(seen.before);
    const r = seen.moved[0] as { x: number; y: number };
    expect(r.x).toBeCloseTo(140, 6);
    expect(r.y).toBeCloseTo(110, 6);
    const l = seen.moved[1] as { start: { x: number; y: number }; end: { x: number } };
    expect(l.start.x).toBeCloseTo(340, 6);
    expect(l.end.x).toBeCloseTo(440, 6);
    await page.close();
  });

  test('getZoomLevel rounds the zoom to whole percent; restoreShape adds on top without an event', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r1', 100, 100, 50, 20)]));
    const seen = await page.evaluate(() => {
      const ed = (window as unknown as CanvasWindow).editor;
      const z = [ed.getZoomLevel()];
      ed.view.zoom = 1.234;
      z.push(ed.getZoomLevel());
      ed.view.zoom = 1.235;
      z.push(ed.getZoomLevel());
      ed.restoreShape({ ...ed.getAllShapes()[0]!, id: 'r2' });
      return { z, ids: ed.getAllShapes().map((s) => s.id), events: (window as unknown as CanvasWindow).events.length };
    });
    expect(seen.z).toEqual([100, 123, 124]);
    expect(seen.ids).toEqual(['r1', 'r2']);
    expect(seen.events).toBe(0);
    await page.close();
  });

  test('tear-down disposes of the surface, empties the history and cancels highlight timers', async () => {
    const { page, problems } = await openCanvas(session, pageOf([rect('r1', 100, 100, 50, 20)]));
    const seen = await run<unknown>(
      page,
      `
      ed.selectShape('r1');
      ed.destroy();
      window.dispatchEvent(new Event('resize'));
      return { canvas: ed.canvas, timers: ed.selection.highlightTimers.size, snapshots: ed.history.snapshots.length, index: ed.history.index,
        check: ed.runGeometrySelfCheck(), count: ed.normalizeAllShapeData(), size: ed.getCanvasWidth() };`,
    );
    expect(seen).toEqual({
      canvas: null,
      timers: 0,
      snapshots: 0,
      index: -1,
      check: { ok: true, checked: 0, mismatches: 0, details: [] },
      count: 0,
      size: 0,
    });
    await run(
      page,
      `ed.restoreShape(${JSON.stringify(rect('r2', 1, 1, 1, 1))}); ed.loadPage({ id: 'x', name: 'x', imageData: null, calibration: null, shapes: [], width: 1, height: 1 });`,
    );
    await page.waitForTimeout(2100);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});
