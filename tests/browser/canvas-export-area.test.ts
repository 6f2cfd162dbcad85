// The print-area drag with real gestures: its thresholds, its rectangle in
// canvas pixels whatever the view, the pick settings it suspends and puts back,
// cancelling, and a second start while one is armed or dragging.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, openSession, type Session } from './harness';
import { names, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';
import { click, drag, setTool, zoomAndPan } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

/** Arms the drag; results land in window.areaResults[tag]. */
const arm = (page: Page, tag = 'a') =>
  run(
    page,
    `w.areaResults ??= {}; w.areaResults.${tag} = []; ed.startAreaSelection((r) => w.areaResults.${tag}.push(r))`,
  );
const results = (page: Page) => run<Record<string, unknown[]>>(page, 'return w.areaResults');
const pick = (page: Page) =>
  run<{ pick: [boolean, boolean][]; selection: boolean; skip: boolean; extra: number; cursors: string[] }>(
    page,
    `const objs = ed.canvas.getObjects();
     return {
       pick: objs.map((o) => [o.selectable, o.evented]),
       selection: ed.canvas.selection,
       skip: ed.canvas.skipTargetFind,
       extra: objs.filter((o) => !o.data).length,
       cursors: [ed.canvas.defaultCursor, ed.canvas.hoverCursor],
     }`,
  );

const ZERO = { left: 0, top: 0, width: 0, height: 0 };
const shapes = [rect('free', 100, 100, 50, 50), rect('locked', 300, 100, 50, 50, { locked: true })];
const restored = {
  pick: [
    [true, true],
    [false, false],
  ],
  selection: true,
  skip: false,
  extra: 0,
  cursors: ['default', 'move'],
};

describe('the area drag', () => {
  test.each([
    ['10 by 200 is cancelled', { x: 400, y: 200 }, { x: 410, y: 400 }, ZERO],
    ['200 by 10 is cancelled', { x: 400, y: 200 }, { x: 600, y: 210 }, ZERO],
    ['11 by 11 is kept', { x: 400, y: 200 }, { x: 411, y: 211 }, { left: 400, top: 200, width: 11, height: 11 }],
    [
      'a drag from B to A gives the rectangle of A to B',
      { x: 650, y: 500 },
      { x: 450, y: 300 },
      { left: 450, top: 300, width: 200, height: 200 },
    ],
    ['a drag that ends where it began is cancelled', { x: 400, y: 200 }, { x: 400, y: 200 }, ZERO],
  ])('%s', async (_name, from, to, expected) => {
    const { page, problems } = await openCanvas(session, pageOf(shapes));
    await arm(page);
    await drag(page, from, to);
    expect(await results(page)).toEqual({ a: [expected] });
    expect(await pick(page)).toEqual(restored);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('a click without a drag is cancelled', async () => {
    const { page } = await openCanvas(session);
    await arm(page);
    await click(page, { x: 300, y: 300 });
    expect(await results(page)).toEqual({ a: [ZERO] });
    await page.close();
  });

  test('the rectangle is in canvas pixels in a zoomed and panned view', async () => {
    const { page } = await openCanvas(session);
    await zoomAndPan(page, 2, { x: -100, y: 50 });
    await arm(page);
    await drag(page, { x: 300, y: 250 }, { x: 500, y: 450 });
    expect(await results(page)).toEqual({ a: [{ left: 200, top: 100, width: 100, height: 100 }] });
    await page.close();
  });

  test('while armed nothing is picked, selected, moved or drawn, and the ring stays away', async () => {
    const { page } = await openCanvas(session, pageOf(shapes));
    await run(page, 'ed.selectShape("free")');
    await setTool(page, 'line');
    await arm(page);
    expect(await pick(page)).toMatchObject({
      pick: [
        [false, false],
        [false, false],
      ],
      selection: false,
      cursors: ['crosshair', 'crosshair'],
    });
    await page.mouse.move(103, 103);
    expect(await run(page, 'return ed.snap.ring')).toBeNull();
    await takeEvents(page);
    // a press on the selected shape's corner handle neither moves nor scales it, and the line tool draws nothing
    await drag(page, { x: 101, y: 101 }, { x: 250, y: 260 });
    expect(await run(page, 'return ed.getAllShapes().map((s) => [s.x, s.y, s.width])')).toEqual([
      [100, 100, 50],
      [300, 100, 50],
    ]);
    expect(await run(page, 'return ed.canvas.getObjects().map((o) => o.scaleX)')).toEqual([1, 1]);
    expect(await results(page)).toEqual({ a: [{ left: 101, top: 101, width: 149, height: 159 }] });
    expect(names(await takeEvents(page)).filter((n) => n !== 'shapeSelect')).toEqual([]);
    expect(await pick(page)).toEqual(restored);
    // afterwards the free shape is pickable again, the locked one still not
    await setTool(page, 'select');
    await click(page, { x: 320, y: 120 });
    await click(page, { x: 120, y: 120 });
    expect((await takeEvents(page)).map(([n, s]) => [n, (s as { id?: string } | null)?.id ?? null])).toEqual([
      ['shapeSelect', 'free'],
    ]);
    await page.close();
  });

  test('cancelAreaSelection ends it without a callback and removes the rectangle', async () => {
    const { page } = await openCanvas(session, pageOf(shapes));
    await arm(page);
    await page.mouse.move(400, 400);
    await page.mouse.down();
    await page.mouse.move(500, 500, { steps: 3 });
    expect((await pick(page)).extra).toBe(1);
    await run(page, 'ed.cancelAreaSelection()');
    await page.mouse.up();
    expect(await results(page)).toEqual({ a: [] });
    expect(await pick(page)).toEqual(restored);
    // with none started it does nothing
    await run(page, 'ed.cancelAreaSelection()');
    expect(await pick(page)).toEqual(restored);
    await page.close();
  });

  test.each([
    ['armed', false],
    ['dragging', true],
  ])('a second start while the first is %s replaces it and restores every setting', async (_name, dragging) => {
    const { page } = await openCanvas(session, pageOf(shapes));
    await arm(page, 'first');
    if (dragging) {
      await page.mouse.move(400, 400);
      await page.mouse.down();
      await page.mouse.move(450, 450, { steps: 2 });
    }
    await arm(page, 'second');
    // the first drag's release reaches neither callback
    if (dragging) await page.mouse.up();
    expect(await results(page)).toEqual({ first: [], second: [] });
    expect((await pick(page)).extra).toBe(0);
    await drag(page, { x: 500, y: 300 }, { x: 600, y: 420 });
    expect(await results(page)).toEqual({ first: [], second: [{ left: 500, top: 300, width: 100, height: 120 }] });
    expect(await pick(page)).toEqual(restored);
    // and a later cancel changes nothing
    await run(page, 'ed.cancelAreaSelection()');
    expect(await pick(page)).toEqual(restored);
    await page.close();
  });
});
