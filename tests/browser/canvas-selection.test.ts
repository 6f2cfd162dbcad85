// Selection highlight, selectShape and the re-derivation of a record after the
// user moved a drawing, driven by real mouse events at screen positions (the
// canvas sits at the window's top-left, so screen = canvas pixels at zoom 1).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, openSession, type Session } from './harness';
import {
  calibration,
  circle,
  names,
  openCanvas,
  pageOf,
  polygon,
  rect,
  takeEvents,
  type CanvasWindow,
} from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

function look(page: Page, id: string) {
  return page.evaluate((id) => {
    const o = (window as unknown as CanvasWindow).editor.findShapeObject(id)!;
    const t = o as unknown as { _originalStroke?: string; data: { strokeColor: string } };
    return {
      stroke: o.stroke,
      width: o.strokeWidth,
      glow: o.shadow ? o.shadow.color : null,
      remembered: t._originalStroke ?? null,
      record: t.data.strokeColor,
    };
  }, id);
}

async function drag(page: Page, from: [number, number], to: [number, number]) {
  await page.mouse.move(...from);
  await page.mouse.down();
  await page.mouse.move((from[0] + to[0]) / 2, (from[1] + to[1]) / 2, { steps: 3 });
  await page.mouse.move(...to, { steps: 3 });
  await page.mouse.up();
}

const two = [rect('a', 100, 100, 100, 50), rect('b', 400, 100, 100, 50, { strokeWidth: 0 })];

describe('selection highlight', () => {
  test('a click highlights and reports the shape; a click on empty canvas puts its look back', async () => {
    const { page } = await openCanvas(session, pageOf(two));
    await page.mouse.click(150, 125);
    expect(await look(page, 'a')).toEqual({
      stroke: '#00ffff',
      width: 4,
      glow: '#00ffff',
      remembered: '#FFB020',
      record: '#FFB020',
    });
    const ev = await takeEvents(page);
    expect(ev).toEqual([['shapeSelect', expect.objectContaining({ id: 'a' })]]);
    // another shape: the first is plain again; a width of 0 highlights at 2 + 2
    await page.mouse.click(450, 125);
    expect(await look(page, 'a')).toEqual({
      stroke: '#FFB020',
      width: 2,
      glow: null,
      remembered: null,
      record: '#FFB020',
    });
    expect((await look(page, 'b')).width).toBe(4);
    await page.mouse.click(800, 600);
    expect(await look(page, 'b')).toEqual({
      stroke: '#FFB020',
      width: 0,
      glow: null,
      remembered: null,
      record: '#FFB020',
    });
    expect(names(await takeEvents(page))).toEqual(['shapeSelect', 'shapeSelect']);
    await page.close();
  });

  test('selectShape reports once, survives its timer while selected, and ends plain when left', async () => {
    const { page } = await openCanvas(session, pageOf(two));
    await page.clock.install();
    await page.evaluate(() => (window as unknown as CanvasWindow).editor.selectShape('a'));
    await page.evaluate(() => (window as unknown as CanvasWindow).editor.selectShape('a'));
    await page.evaluate(() => (window as unknown as CanvasWindow).editor.selectShape('nope'));
    expect(await takeEvents(page)).toEqual([['shapeSelect', expect.objectContaining({ id: 'a' })]]);
    await page.clock.runFor(2100);
    expect((await look(page, 'a')).stroke).toBe('#00ffff');
    expect(await page.evaluate(() => (window as unknown as CanvasWindow).editor.selection.highlightTimers.size)).toBe(
      0,
    );
    await page.evaluate(() => (window as unknown as CanvasWindow).editor.selectShape('a'));
    await page.mouse.click(450, 125);
    await page.clock.runFor(2100);
    expect((await look(page, 'a')).stroke).toBe('#FFB020');
    expect((await look(page, 'b')).stroke).toBe('#00ffff');
    await page.close();
  });

  test('selectShape on a member of a multiple selection selects and reports that member alone', async () => {
    const { page } = await openCanvas(session, pageOf(two));
    await page.evaluate(() => {
      const w = window as unknown as CanvasWindow;
      w.editor.canvas!.setActiveObject(
        new w.fabric.ActiveSelection(w.editor.shapeObjects(), { canvas: w.editor.canvas! }),
      );
    });
    expect(await takeEvents(page)).toEqual([['shapeSelect', expect.objectContaining({ id: 'a' })]]);
    await page.evaluate(() => (window as unknown as CanvasWindow).editor.selectShape('b'));
    expect(await takeEvents(page)).toEqual([['shapeSelect', expect.objectContaining({ id: 'b' })]]);
    expect((await look(page, 'a')).stroke).toBe('#FFB020');
    expect((await look(page, 'b')).stroke).toBe('#00ffff');
    await page.close();
  });

  test('a selectShape highlight whose drawing is no longer active ends with its timer', async () => {
    const { page } = await openCanvas(session, pageOf(two));
    await page.clock.install();
    await page.evaluate(() => {
      const ed = (window as unknown as CanvasWindow).editor;
      ed.selectShape('a');
      // the selection moves on without a selection event reaching the highlight
      ed.canvas!._setActiveObject(ed.findShapeObject('b')!);
    });
    expect((await look(page, 'a')).stroke).toBe('#00ffff');
    await page.clock.runFor(2100);
    expect(await look(page, 'a')).toMatchObject({ stroke: '#FFB020', width: 2, glow: null });
    await page.close();
  });

  test('updateShape: a new stroke shows at once on a highlighted shape and stays after deselection', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([
        ...two,
        { ...two[0]!, id: 'l', type: 'line', start: { x: 100, y: 400 }, end: { x: 300, y: 400 } } as never,
      ]),
    );
    await page.mouse.click(150, 125);
    await takeEvents(page);
    await page.evaluate(() => {
      const ed = (window as unknown as CanvasWindow).editor;
      ed.updateShape('a', { strokeColor: '#ff0000', strokeWidth: 5, opacity: 0.5, label: 'Stage' });
      ed.updateShape('l', { fillColor: '#00ff00' });
      ed.updateShape('nope', { label: 'x' });
    });
    expect(await look(page, 'a')).toMatchObject({
      stroke: '#ff0000',
      width: 5,
      remembered: '#ff0000',
      record: '#ff0000',
    });
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapesChange', 'shapesChange']);
    const list = ev[0]![1] as { id: string; label: string; opacity: number }[];
    expect(list.find((s) => s.id === 'a')).toMatchObject({ label: 'Stage', opacity: 0.5 });
    await page.mouse.click(800, 600);
    expect(await look(page, 'a')).toMatchObject({ stroke: '#ff0000', width: 5, glow: null });
    const line = await page.evaluate(() => {
      const o = (window as unknown as CanvasWindow).editor.findShapeObject('l')!;
      return { fill: o.fill, record: (o as unknown as { data: { fillColor: string } }).data.fillColor };
    });
    expect(line).toEqual({ fill: 'transparent', record: '#00ff00' });
    await page.close();
  });
});

describe('moving a drawing', () => {
  test('on a calibrated page the record is re-derived, then one history step', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 10, 5)], { calibration: calibration(10) }));
    const t0 = Date.now();
    await drag(page, [150, 125], [250, 175]);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', 'shapeUpdate', 'shapesChange']);
    const r = ev[1]![1] as {
      x: number;
      y: number;
      width: number;
      height: number;
      area: number;
      perimeter: number;
      measurement: number;
      updatedAt: number;
    };
    expect(r.x).toBeCloseTo(200, 6);
    expect(r.y).toBeCloseTo(150, 6);
    expect(r).toMatchObject({ width: 10, height: 5, area: 50, perimeter: 30, measurement: 50 });
    expect(r.updatedAt).toBeGreaterThanOrEqual(t0);
    expect((ev[2]![1] as { x: number }[])[0]!.x).toBeCloseTo(200, 6);
    await page.close();
  });

  test('on an uncalibrated page the move only takes a history step with the live position', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 100, 50)]));
    await drag(page, [150, 125], [250, 175]);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', 'shapesChange']);
    const list = ev[1]![1] as { x: number; updatedAt: number }[];
    expect(list[0]!.x).toBeCloseTo(200, 6);
    expect(list[0]!.updatedAt).toBe(1000);
    await page.close();
  });

  test.each([
    [
      'an ellipse with no showAs measures its area',
      circle('c', 300, 300, 3, 1),
      [300, 300],
      { measurement: 3 * Math.PI, area: 3 * Math.PI, radiusX: 3, radiusY: 1, isEllipse: true },
    ],
    [
      'an ellipse shown as radius measures the mean radius',
      circle('c', 300, 300, 3, 1, { showAs: 'radius' }),
      [300, 300],
      { measurement: 2 },
    ],
    [
      'a triangle measures its area',
      polygon('p', [
        { x: 100, y: 100 },
        { x: 130, y: 100 },
        { x: 100, y: 140 },
      ]),
      [108, 110],
      { perimeter: 120, area: 600, measurement: 600 },
    ],
    [
      'a rectangle whose showAs names no quantity measures its area',
      rect('r', 100, 100, 60, 40, { showAs: 'constructor' }),
      [130, 120],
      { measurement: 2400, area: 2400 },
    ],
    [
      'a triangle shown as perimeter',
      polygon(
        'p',
        [
          { x: 100, y: 100 },
          { x: 130, y: 100 },
          { x: 100, y: 140 },
        ],
        { showAs: 'perimeter' },
      ),
      [108, 110],
      { measurement: 120 },
    ],
  ] as const)('%s', async (_name, shape, at, expected) => {
    const sf = shape.type === 'circle' ? 20 : 1;
    const { page } = await openCanvas(session, pageOf([shape], { calibration: calibration(sf) }));
    await drag(page, at as unknown as [number, number], [at[0] + 60, at[1] + 40]);
    const ev = await takeEvents(page);
    const update = ev.find((e) => e[0] === 'shapeUpdate')![1] as Record<string, number>;
    for (const [k, v] of Object.entries(expected)) {
      if (typeof v === 'number') expect(update[k]).toBeCloseTo(v, 6);
      else expect(update[k]).toBe(v);
    }
    await page.close();
  });
});
