// Records that agree with what the canvas shows, driven by real gestures: a
// flipped rectangle, shapes drawn across other shapes, transforms of a multiple
// selection, a remapped page without calibration, undo after the calibration
// went away, copies out of a multiple selection, and hiding the selection.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import {
  calibration,
  line,
  names,
  openCanvas,
  pageOf,
  picture,
  polygon,
  rect,
  run,
  takeEvents,
  waitForEvent,
} from './canvas-page';
import { click, drag, setTool, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

type Rec = Record<string, unknown> & { id: string; x: number; y: number; width: number; height: number };

/** A control of the active object (or selection) in screen pixels: "mr", "br", "tl", ... */
const control = (page: import('playwright-core').Page, name: string) =>
  run<XY>(page, `const c = ed.canvas.getActiveObject().oCoords.${name}; return { x: c.x, y: c.y };`);

/** The drawn box of a shape drawing on the canvas (also inside a multiple selection), without its highlight. */
const drawnBox = (page: import('playwright-core').Page, id: string) =>
  run<{ left: number; top: number; width: number; height: number }>(
    page,
    `const o = ed.findShapeObject('${id}'); const r = o.getBoundingRect(); return { left: r.left, top: r.top, width: r.width, height: r.height };`,
  );

/** Twice the shoelace area of a point list, halved. */
const enclosed = (pts: XY[]) =>
  Math.abs(pts.reduce((a, p, i) => a + p.x * pts[(i + 1) % pts.length]!.y - pts[(i + 1) % pts.length]!.x * p.y, 0)) / 2;

describe('a rectangle flipped by a side handle', () => {
  test('keeps the top-left corner it shows, through undo and redo and a page reload', async () => {
    const cal = calibration(10);
    const { page, problems } = await openCanvas(session, pageOf([rect('r', 200, 200, 10, 5)], { calibration: cal }));
    await click(page, { x: 250, y: 225 });
    const mr = await control(page, 'mr');
    // the right side dragged 160 px left, past the left side
    await drag(page, mr, { x: mr.x - 160, y: mr.y }, { steps: 10 });
    await run(page, 'ed.deselectAll()');
    const shown = await drawnBox(page, 'r');
    expect(shown.left).toBeLessThan(200);
    const [rec] = await run<Rec[]>(page, 'return ed.getAllShapes()');
    expect(rec!.x).toBeCloseTo(shown.left, 6);
    expect(await run(page, 'return ed.runGeometrySelfCheck().ok')).toBe(true);

    await run(page, 'ed.undo(); ed.redo();');
    // rebuilt unflipped at the same corner (its stroke no longer scaled with it)
    const rebuilt = await drawnBox(page, 'r');
    expect([rebuilt.left, rebuilt.top]).toEqual([expect.closeTo(shown.left, 6), expect.closeTo(shown.top, 6)]);
    expect(Math.abs(rebuilt.width - shown.width)).toBeLessThan(1.5);
    await run(
      page,
      `ed.loadPage({ ...${JSON.stringify(pageOf([], { calibration: cal }))}, shapes: ed.getAllShapes() })`,
    );
    expect((await drawnBox(page, 'r')).left).toBeCloseTo(shown.left, 6);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('a shape drawn across other shapes', () => {
  test.each(['rectangle', 'circle', 'line'])(
    '%s: the record is in canvas pixels; the new shape ends selected alone and reported',
    async (tool) => {
      const { page, problems } = await openCanvas(
        session,
        pageOf([rect('a', 250, 220, 40, 40), line('l', { x: 330, y: 230 }, { x: 360, y: 240 })]),
      );
      await setTool(page, tool);
      await takeEvents(page);
      await drag(page, { x: 200, y: 200 }, { x: 400, y: 300 }, { steps: 8 });
      const events = await takeEvents(page);
      const created = events.find(([n]) => n === 'shapeCreate')![1] as Rec & { center?: XY; start?: XY; end?: XY };
      if (tool === 'rectangle') expect(created).toMatchObject({ x: 200, y: 200, width: 200, height: 100 });
      if (tool === 'circle') expect(created).toMatchObject({ center: { x: 200, y: 200 }, radiusX: 200, radiusY: 100 });
      if (tool === 'line') expect(created).toMatchObject({ start: { x: 200, y: 200 }, end: { x: 400, y: 300 } });
      // reported after it was created: the status bar and the rows have it
      const at = names(events).indexOf('shapeCreate');
      expect(events.slice(at + 1).map(([n, p]) => [n, n === 'shapeSelect' ? (p as Rec).id : p])).toEqual([
        ['shapeSelect', created.id],
        ['toolChange', 'select'],
      ]);
      expect(events.find(([n]) => n === 'shapeUpdate')![1]).toEqual(created);
      expect(await run(page, 'return ed.canvas.getActiveObjects().map((o) => o.data && o.data.id)')).toEqual([
        created.id,
      ]);
      expect(await run(page, 'return ed.runGeometrySelfCheck()')).toMatchObject({ ok: true, checked: 3 });
      expect(problems.errors).toEqual([]);
      await page.close();
    },
  );

  test('a freehand stroke: the new path is selected alone and a drag of it takes the stroke along', async () => {
    const { page, problems } = await openCanvas(session, pageOf([rect('a', 380, 205, 20, 10)]));
    await setTool(page, 'freehand');
    await drag(page, { x: 200, y: 200 }, { x: 450, y: 250 }, { steps: 10 });
    const active = await run<string[]>(
      page,
      'return ed.canvas.getActiveObjects().map((o) => o.data ? o.data.type : "none")',
    );
    expect(active).toEqual(['freehand']);
    // the removed preview is nowhere on the canvas
    expect(await run(page, 'return ed.canvas.getObjects().length')).toBe(2);
    await setTool(page, 'select');
    const before = await run<Rec[]>(page, 'return ed.getAllShapes()');
    await drag(page, { x: 300, y: 220 }, { x: 300, y: 320 }, { steps: 6 });
    const after = await run<(Rec & { points: XY[] })[]>(page, 'return ed.getAllShapes()');
    expect(after[0]).toMatchObject({ id: 'a', x: 380, y: 205 });
    const moved = after[1]!.points.map((p, i) => [
      p.x - (before[1] as unknown as { points: XY[] }).points[i]!.x,
      p.y - (before[1] as unknown as { points: XY[] }).points[i]!.y,
    ]);
    for (const [dx, dy] of moved) {
      expect(dx).toBeCloseTo(0, 6);
      expect(dy).toBeCloseTo(100, 6);
    }
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('finished transforms re-derive every record involved', () => {
  test('a multiple selection scaled by 2 at 10 px/m: lengths and sizes follow the drawings, also after a reload', async () => {
    const cal = calibration(10);
    const { page, problems } = await openCanvas(
      session,
      pageOf(
        [
          line('l', { x: 100, y: 100 }, { x: 200, y: 100 }, { length: 10, measurement: 10 }),
          rect('r', 300, 100, 10, 5),
        ],
        { calibration: cal },
      ),
    );
    await drag(page, { x: 50, y: 50 }, { x: 450, y: 200 });
    expect(await run(page, 'return ed.canvas.getActiveObjects().length')).toBe(2);
    const tl = await control(page, 'tl');
    const br = await control(page, 'br');
    await takeEvents(page);
    await drag(page, br, { x: tl.x + 2 * (br.x - tl.x), y: tl.y + 2 * (br.y - tl.y) }, { steps: 10 });
    const events = await takeEvents(page);
    expect(names(events).filter((n) => n !== 'shapeSelect')).toEqual(['shapeUpdate', 'shapeUpdate', 'shapesChange']);
    const [l, r] = await run<(Rec & { start: XY; end: XY; length: number; area: number })[]>(
      page,
      'return ed.getAllShapes()',
    );
    expect(l!.length).toBeCloseTo(Math.hypot(l!.end.x - l!.start.x, l!.end.y - l!.start.y) / 10, 6);
    expect(l!.length).toBeGreaterThan(18);
    const drawnWidth = await run<number>(
      page,
      `const o = ed.findShapeObject('r'); return o.width * w.fabric.util.qrDecompose(o.calcTransformMatrix()).scaleX;`,
    );
    expect(r!.width * 10).toBeCloseTo(drawnWidth, 6);
    expect(r!.area).toBeCloseTo(r!.width * r!.height, 9);
    expect(await run(page, 'return ed.runGeometrySelfCheck().ok')).toBe(true);
    await run(
      page,
      `ed.loadPage({ ...${JSON.stringify(pageOf([], { calibration: cal }))}, shapes: ed.getAllShapes() })`,
    );
    expect(await run<number>(page, `const o = ed.findShapeObject('r'); return o.width * o.scaleX;`)).toBeCloseTo(
      drawnWidth,
      6,
    );
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('a polygon scaled by 2 on an uncalibrated page, then calibrated, reports the area its points enclose', async () => {
    const square = [
      { x: 100, y: 100 },
      { x: 200, y: 100 },
      { x: 200, y: 200 },
      { x: 100, y: 200 },
    ];
    const { page, problems } = await openCanvas(
      session,
      pageOf([polygon('p', square, { area: 10000, perimeter: 400, measurement: 10000 })]),
    );
    await click(page, { x: 150, y: 150 });
    const tl = await control(page, 'tl');
    const br = await control(page, 'br');
    await drag(page, br, { x: tl.x + 2 * (br.x - tl.x), y: tl.y + 2 * (br.y - tl.y) }, { steps: 10 });
    await run(page, `ed.setCalibration(${JSON.stringify(calibration(10))})`);
    const [p] = await run<(Rec & { points: XY[]; area: number; measurement: number })[]>(
      page,
      'return ed.getAllShapes()',
    );
    expect(enclosed(p!.points)).toBeGreaterThan(35000);
    expect(p!.area).toBeCloseTo(enclosed(p!.points) / 100, 6);
    expect(p!.measurement).toBe(p!.area);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('values that follow the scale in force', () => {
  test('a page with a picture and no calibration, remapped by 1.2: each shape covers the same part of the plan, values agree', async () => {
    const { page, problems } = await openCanvas(session);
    await run(page, `w.setArea(1200, 700);`);
    const img = await picture(page, 2000, 1000);
    await run(
      page,
      `ed.loadPage({ id: 'p', name: 'P', imageData: ${JSON.stringify(img)}, calibration: null,
      shapes: [${JSON.stringify(line('l', { x: 600, y: 350 }, { x: 500, y: 350 }))}, ${JSON.stringify(rect('r', 500, 350, 100, 50))}],
      width: 2000, height: 1000, savedCanvasWidth: 1000, savedCanvasHeight: 700 });`,
    );
    await waitForEvent(page, 'pageLoaded');
    const [l, r] = await run<(Rec & { start: XY; end: XY; length: number; area: number })[]>(
      page,
      'return ed.getAllShapes()',
    );
    // about the old centre (500, 350) to the new (600, 350), × 1.2
    expect(l!.start.x).toBeCloseTo(720, 6);
    expect(l!.length).toBeCloseTo(120, 6);
    expect(r!.x).toBeCloseTo(600, 6);
    expect(r!.x + r!.width).toBeCloseTo(720, 6);
    expect(r!.area).toBeCloseTo(120 * 60, 6);
    expect(await run<number>(page, `const o = ed.findShapeObject('r'); return o.width * o.scaleX;`)).toBeCloseTo(
      120,
      6,
    );
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('after the background and calibration are removed, undo brings the drawings back as they were shown', async () => {
    const { page, problems } = await openCanvas(
      session,
      pageOf([rect('r', 100, 100, 3, 1)], { calibration: calibration(10) }),
    );
    const shown = await drawnBox(page, 'r');
    // what Remove Background does to the canvas: clear, drop the picture, no calibration input
    await run(page, `ed.clearAllShapes(); ed.clearBackground(); w.setProps({ calibration: null });`);
    await takeEvents(page);
    expect(await run(page, 'return ed.undo()')).toBe(true);
    expect(await drawnBox(page, 'r')).toEqual(shown);
    const [list] = (await takeEvents(page)).filter(([n]) => n === 'shapesChange').map(([, p]) => p as Rec[]);
    // measured at factor 1 now, as every shape on an uncalibrated page
    expect(list![0]).toMatchObject({ width: 30, height: 10, area: 300, unit: 'm' });
    expect(await run(page, 'return ed.runGeometrySelfCheck().ok')).toBe(true);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('copies out of a multiple selection', () => {
  test('paste and duplicate of the highlighted rectangle land exactly 20 px off', async () => {
    const { page, problems } = await openCanvas(
      session,
      pageOf([rect('a', 100, 100, 50, 50), rect('b', 200, 100, 50, 50)]),
    );
    await drag(page, { x: 50, y: 50 }, { x: 300, y: 200 });
    expect(
      await run(page, 'return [ed.canvas.getActiveObjects().length, ed.findShapeObject("a").strokeWidth]'),
    ).toEqual([2, 4]);
    await takeEvents(page);
    expect(await run(page, 'return ed.copySelection() && ed.pasteShape()')).toBe(true);
    await run(page, 'ed.duplicateShape(ed.getAllShapes()[0])');
    const copies = (await takeEvents(page)).filter(([n]) => n === 'shapeCreate').map(([, p]) => p as Rec);
    expect(copies.map((c) => [c.x, c.y])).toEqual([
      [120, 120],
      [120, 120],
    ]);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('hiding the selected shape', () => {
  test('deselects it: no frame and no readout are left', async () => {
    const { page, problems } = await openCanvas(
      session,
      pageOf([rect('a', 100, 100, 50, 50), rect('b', 300, 100, 50, 50)]),
    );
    await click(page, { x: 125, y: 125 });
    await takeEvents(page);
    await run(page, `ed.toggleShapeVisibility('a')`);
    const events = await takeEvents(page);
    expect(events.map(([n, p]) => [n, p && (p as Rec).id])).toEqual([
      ['shapeSelect', null],
      ['shapeUpdate', 'a'],
    ]);
    expect(await run(page, 'return [ed.hasActiveSelection(), ed.findShapeObject("a").strokeWidth]')).toEqual([
      false,
      2,
    ]);
    // hiding one member of a multiple selection drops the selection as well
    await run(page, `ed.toggleShapeVisibility('a')`);
    await drag(page, { x: 50, y: 50 }, { x: 400, y: 200 });
    await run(page, `ed.toggleShapeVisibility('b')`);
    expect(await run(page, 'return ed.hasActiveSelection()')).toBe(false);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});
