// The drawing tools driven by real mouse gestures: every tool at zoom 1 and in
// a zoomed and panned view, clicks without movement, Shift constraints, the
// freehand cap, and the order of the events that report a finished shape.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import { calibration, names, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';
import { click, drag, setTool, viewOf, zoomAndPan, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const views = [
  { name: 'zoom 1', z: 1, pan: null },
  { name: 'zoom 2, panned', z: 2, pan: { x: -300, y: -200 } },
] as const;

/** A canvas point from a screen point under [z, 0, 0, z, tx, ty]. */
const toCanvas = (v: number[], s: XY): XY => ({ x: (s.x - v[4]!) / v[0]!, y: (s.y - v[5]!) / v[3]! });

const A = { x: 500, y: 300 };
const B = { x: 700, y: 420 };

describe.each(views)('drag tools at $name', ({ z, pan }) => {
  test.each(['line', 'rectangle', 'circle', 'freehand'])(
    '%s: a drag makes the measured record and the event sequence',
    async (tool) => {
      const { page, problems } = await openCanvas(session);
      if (pan) await zoomAndPan(page, z, pan);
      const v = await viewOf(page);
      expect(v).toEqual(pan ? [z, 0, 0, z, pan.x, pan.y] : [1, 0, 0, 1, 0, 0]);
      const a = toCanvas(v, A);
      const b = toCanvas(v, B);
      await setTool(page, tool);
      await takeEvents(page);
      await drag(page, A, B, { steps: 8 });
      const events = await takeEvents(page);
      // the new shape ends selected alone and reported
      expect(names(events)).toEqual(['shapesChange', 'shapeUpdate', 'shapeCreate', 'shapeSelect', 'toolChange']);
      const shape = events[2]![1] as Record<string, unknown>;
      expect(events[1]![1]).toEqual(shape);
      expect(events[4]![1]).toBe('select');
      expect(events[3]![1]).toEqual(shape);
      expect(events[0]![1]).toEqual([shape]);
      expect(shape).toMatchObject({ type: tool, unit: 'm', strokeColor: '#FFB020', strokeWidth: 2 });
      const dx = b.x - a.x;
      const dy = b.y - a.y;
      if (tool === 'line') {
        expect(shape).toMatchObject({ start: a, end: b });
        expect(shape.length as number).toBeCloseTo(Math.hypot(dx, dy), 9);
        expect(shape.measurement).toBe(shape.length);
      } else if (tool === 'rectangle') {
        expect(shape).toMatchObject({
          x: a.x,
          y: a.y,
          width: dx,
          height: dy,
          area: dx * dy,
          perimeter: 2 * (dx + dy),
          rotation: 0,
        });
      } else if (tool === 'circle') {
        expect(shape).toMatchObject({ center: a, radiusX: dx, radiusY: dy, isEllipse: true, area: Math.PI * dx * dy });
      } else {
        const points = shape.points as XY[];
        expect(points[0]).toEqual(a);
        expect(points[points.length - 1]).toEqual(b);
        expect(shape.measurement as number).toBeCloseTo(Math.hypot(dx, dy), 6);
        expect(shape.fillColor).toBe('transparent');
        expect(shape).not.toHaveProperty('perimeter');
        expect((shape.path as string).startsWith(`M ${a.x} ${a.y} L `)).toBe(true);
      }
      // the live drawing stands where its record says
      const live = await run<Record<string, unknown>[]>(page, 'return ed.getAllShapes()');
      expect(live).toEqual([shape]);
      expect(problems.errors).toEqual([]);
      await page.close();
    },
  );

  test('polygon: clicks place vertices, finishPolygon closes it', async () => {
    const { page } = await openCanvas(session, pageOf([], { calibration: calibration(2, 'cm') }));
    if (pan) await zoomAndPan(page, z, pan);
    const v = await viewOf(page);
    await setTool(page, 'polygon');
    const screen = [
      { x: 400, y: 300 },
      { x: 600, y: 300 },
      { x: 600, y: 500 },
    ];
    for (const p of screen) await click(page, p);
    expect(await run(page, 'return ed.drawing.polygonMarks.length')).toBe(5);
    await takeEvents(page);
    await run(page, 'ed.finishPolygon()');
    const events = await takeEvents(page);
    expect(names(events)).toEqual(['shapesChange', 'shapeCreate', 'toolChange']);
    const pts = screen.map((s) => toCanvas(v, s));
    const side = 200 / z;
    expect(events[1]![1]).toMatchObject({
      type: 'polygon',
      points: pts,
      closed: true,
      unit: 'cm',
      area: (side * side) / 2 / 4,
      perimeter: (2 * side + Math.SQRT2 * side) / 2,
      measurement: (side * side) / 2 / 4,
    });
    expect(
      await run(page, 'return [ed.drawing.polygonMarks.length, ed.canvas.getObjects().length, ed.drawing.isDrawing]'),
    ).toEqual([0, 1, false]);
    await page.close();
  });
});

describe('clicks without movement', () => {
  test.each([
    ['line', { type: 'line', length: 0, measurement: 0 }],
    ['rectangle', { type: 'rectangle', width: 0, height: 0, area: 0 }],
    ['circle', { type: 'circle', radiusX: 0, radiusY: 0, isEllipse: false }],
  ])('%s gives a zero-sized shape with the full sequence', async (tool, expected) => {
    const { page } = await openCanvas(session);
    await setTool(page, tool);
    await click(page, { x: 300, y: 200 });
    const events = await takeEvents(page);
    expect(names(events)).toEqual(['shapesChange', 'shapeUpdate', 'shapeCreate', 'shapeSelect', 'toolChange']);
    expect(events[2]![1]).toMatchObject(expected);
    await page.close();
  });

  test('freehand makes no shape but still hands the tool back', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'freehand');
    await click(page, { x: 300, y: 200 });
    expect(await takeEvents(page)).toEqual([['toolChange', 'select']]);
    expect(await run(page, 'return ed.canvas.getObjects().length')).toBe(0);
    await page.close();
  });
});

describe('Shift constraints', () => {
  test.each([
    [
      'line wider than high is horizontal',
      'line',
      { x: 50, y: 30 },
      { start: { x: 300, y: 300 }, end: { x: 350, y: 300 } },
    ],
    ['line higher than wide is vertical', 'line', { x: 30, y: -50 }, { end: { x: 300, y: 250 } }],
    ['line with equal spans is vertical', 'line', { x: 40, y: 40 }, { end: { x: 300, y: 340 } }],
    [
      'rectangle dragged up-left is a square ending at the press point',
      'rectangle',
      { x: -30, y: -50 },
      { x: 250, y: 250, width: 50, height: 50 },
    ],
    [
      'rectangle dragged down-right is a square',
      'rectangle',
      { x: 20, y: 60 },
      { x: 300, y: 300, width: 60, height: 60 },
    ],
    [
      'circle is round through the pointer',
      'circle',
      { x: 30, y: 40 },
      { center: { x: 300, y: 300 }, radiusX: 50, radiusY: 50, isEllipse: false, perimeter: 100 * Math.PI },
    ],
  ])('%s', async (_name, tool, delta, expected) => {
    const { page } = await openCanvas(session);
    await setTool(page, tool);
    await page.keyboard.down('Shift');
    await drag(page, { x: 300, y: 300 }, { x: 300 + delta.x, y: 300 + delta.y });
    await page.keyboard.up('Shift');
    const events = await takeEvents(page);
    const created = events.find(([n]) => n === 'shapeCreate')![1];
    expect(created).toMatchObject(expected);
    await page.close();
  });

  test('radii whose real values differ by less than 0.01 count as round', async () => {
    // at 1000 px per unit, 9 px difference is 0.009 units
    const { page } = await openCanvas(session, pageOf([], { calibration: calibration(1000) }));
    await setTool(page, 'circle');
    await drag(page, { x: 300, y: 300 }, { x: 500, y: 491 });
    const created = (await takeEvents(page)).find(([n]) => n === 'shapeCreate')![1] as Record<string, number>;
    expect(created.radiusX).toBeCloseTo(0.2, 9);
    expect(created.radiusY).toBeCloseTo(0.191, 9);
    expect(created.isEllipse).toBe(false);
    expect(created.perimeter).toBeCloseTo(2 * Math.PI * 0.2, 9);
    await page.close();
  });
});

describe('drawing state', () => {
  test('a freehand drag stops collecting at 5000 points and still finishes from them', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'freehand');
    await page.mouse.move(100, 100);
    await page.mouse.down();
    await page.mouse.move(110, 100, { steps: 2 });
    // fill the trace up to one short of the cap, then keep moving
    await run(
      page,
      'while (ed.drawing.freehandPoints.length < 4999) ed.drawing.freehandPoints.push({ x: 110, y: 100 + (ed.drawing.freehandPoints.length % 2) * 50 });',
    );
    await page.mouse.move(400, 100, { steps: 10 });
    const held = await run<[number, number, XY]>(
      page,
      'return [ed.drawing.freehandPoints.length, ed.drawing.object.points.length, ed.drawing.freehandPoints.at(-1)]',
    );
    expect(held[0]).toBe(5000);
    expect(held[1]).toBe(5000);
    expect(held[2]).toEqual({ x: 139, y: 100 });
    await page.mouse.up();
    const created = (await takeEvents(page)).find(([n]) => n === 'shapeCreate')![1] as { points: XY[] };
    expect(created.points.at(-1)).toEqual({ x: 139, y: 100 });
    await page.close();
  });

  test('changing the tool during a line drag still finishes a line', async () => {
    const { page } = await openCanvas(session);
    await setTool(page, 'line');
    await page.mouse.move(100, 100);
    await page.mouse.down();
    await page.mouse.move(200, 150, { steps: 3 });
    await setTool(page, 'select');
    await page.mouse.move(250, 150, { steps: 2 });
    await page.mouse.up();
    const events = await takeEvents(page);
    // the tool is already "select": no toolChange follows
    expect(names(events)).toEqual(['shapesChange', 'shapeUpdate', 'shapeCreate', 'shapeSelect']);
    expect(events[2]![1]).toMatchObject({ type: 'line', end: { x: 250, y: 150 } });
    await page.close();
  });

  test('a press inside an unlocked filled shape moves it; on a locked or hidden one it draws', async () => {
    const shapes = [
      rect('free', 100, 100, 100, 100),
      rect('locked', 300, 100, 100, 100, { locked: true }),
      rect('hidden', 500, 100, 100, 100, { visible: false }),
    ];
    const { page } = await openCanvas(session, pageOf(shapes));
    await setTool(page, 'rectangle');
    await drag(page, { x: 150, y: 150 }, { x: 170, y: 180 });
    let events = await takeEvents(page);
    expect(names(events)).toEqual(['shapeSelect', 'shapesChange']);
    expect(await run(page, 'return ed.getAllShapes().map((s) => [s.id, s.x, s.y])')).toEqual([
      ['free', 120, 130],
      ['locked', 300, 100],
      ['hidden', 500, 100],
    ]);
    for (const at of [
      { x: 350, y: 150 },
      { x: 550, y: 150 },
    ]) {
      await drag(page, at, { x: at.x + 30, y: at.y + 30 });
      events = await takeEvents(page);
      expect(events.find(([n]) => n === 'shapeCreate')![1]).toMatchObject({
        type: 'rectangle',
        x: at.x,
        y: at.y,
        width: 30,
        height: 30,
      });
    }
    await page.close();
  });

  test('with the select tool a press inside a multi-selection drags it as a whole', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 50, 50), rect('b', 200, 100, 50, 50)]));
    await setTool(page, 'select');
    await drag(page, { x: 50, y: 50 }, { x: 300, y: 200 });
    expect(await run(page, 'return ed.canvas.getActiveObjects().length')).toBe(2);
    await takeEvents(page);
    await drag(page, { x: 125, y: 125 }, { x: 165, y: 145 });
    expect(await run(page, 'return ed.canvas.getActiveObjects().length')).toBe(2);
    expect(await run(page, 'return ed.getAllShapes().map((s) => [s.id, s.x, s.y])')).toEqual([
      ['a', 140, 120],
      ['b', 240, 120],
    ]);
    // a transform of the multi-selection as a whole takes one history step with the records re-derived
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapesChange']);
    expect((ev[0]![1] as { id: string; x: number; y: number }[]).map((s) => [s.id, s.x, s.y])).toEqual([
      ['a', 140, 120],
      ['b', 240, 120],
    ]);
    await page.close();
  });

  test('measure and select tools draw nothing; select clears the selection on empty canvas', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 100)]));
    await setTool(page, 'measure');
    await drag(page, { x: 400, y: 400 }, { x: 500, y: 450 });
    expect(await run(page, 'return ed.canvas.getObjects().length')).toBe(1);
    await setTool(page, 'select');
    await click(page, { x: 150, y: 150 });
    await takeEvents(page);
    await click(page, { x: 600, y: 600 });
    expect(await takeEvents(page)).toEqual([['shapeSelect', null]]);
    expect(await run(page, 'return ed.canvas.getObjects().length')).toBe(1);
    await page.close();
  });
});
