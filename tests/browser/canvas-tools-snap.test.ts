// Snapping with real gestures: the 15-screen-pixel radius at several zooms, which
// shapes offer which points, ties, and the snap ring.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import { circle, line, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';
import { drag, setTool, toScreen, viewOf, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

/** Draws a line from `pressScreen` far away and returns its recorded start. */
async function lineStartFrom(page: import('playwright-core').Page, pressScreen: XY): Promise<XY> {
  await setTool(page, 'line');
  await takeEvents(page);
  await drag(page, pressScreen, { x: pressScreen.x + 5, y: 700 });
  const created = (await takeEvents(page)).find(([n]) => n === 'shapeCreate')![1] as { start: XY };
  await run(page, 'ed.undo()');
  return created.start;
}

const ring = (page: import('playwright-core').Page) =>
  run<{ on: boolean; visible: boolean; at: XY } | null>(
    page,
    'const r = ed.snap.ring; return r ? { on: ed.canvas.contains(r), visible: r.visible, at: { x: r.left, y: r.top } } : null',
  );

describe('the snap radius is 15 screen pixels at every zoom', () => {
  test.each([0.5, 1, 2])('zoom %s', async (z) => {
    // the rectangle's top-left corner at canvas (400, 300)
    const { page, problems } = await openCanvas(session, pageOf([rect('r', 400, 300, 60, 40)]));
    await run(page, `ed.zoomToLevel(${z})`);
    const v = await viewOf(page);
    const corner = toScreen(v, { x: 400, y: 300 });
    // 14 screen pixels away it snaps to the corner itself
    const near = { x: corner.x - 14, y: corner.y };
    await page.mouse.move(near.x, near.y);
    expect(await ring(page)).toEqual({ on: true, visible: true, at: { x: 400, y: 300 } });
    expect(await lineStartFrom(page, near)).toEqual({ x: 400, y: 300 });
    // 15 screen pixels (15 / zoom canvas pixels) away it does not
    const far = { x: corner.x - 15, y: corner.y };
    await page.mouse.move(far.x, far.y);
    expect((await ring(page))?.visible).toBe(false);
    expect(await lineStartFrom(page, far)).toEqual({ x: 400 - 15 / z, y: 300 });
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

describe('snap candidates', () => {
  test('rectangle corners in their order, ellipse centre and line ends; hidden and locked shapes offer none', async () => {
    const shapes = [
      rect('r', 100, 100, 100, 50),
      circle('c', 400, 300, 4, 3),
      line('l', { x: 600, y: 100 }, { x: 700, y: 200 }),
      rect('hidden', 100, 400, 50, 50, { visible: false }),
      rect('locked', 300, 500, 50, 50, { locked: true }),
      rect('ties', 300, 200, 20, 20),
    ];
    const { page } = await openCanvas(session, pageOf(shapes));
    const cases: [XY, XY][] = [
      [
        { x: 205, y: 146 },
        { x: 200, y: 150 },
      ],
      [
        { x: 95, y: 155 },
        { x: 100, y: 150 },
      ],
      [
        { x: 410, y: 296 },
        { x: 400, y: 300 },
      ],
      [
        { x: 695, y: 205 },
        { x: 700, y: 200 },
      ],
      [
        { x: 102, y: 402 },
        { x: 102, y: 402 },
      ],
      [
        { x: 353, y: 548 },
        { x: 353, y: 548 },
      ],
      // equal distances within one rectangle: top-left, top-right, bottom-left, bottom-right in that order
      [
        { x: 310, y: 195 },
        { x: 300, y: 200 },
      ],
      [
        { x: 290, y: 210 },
        { x: 300, y: 200 },
      ],
      [
        { x: 330, y: 210 },
        { x: 320, y: 200 },
      ],
      [
        { x: 310, y: 225 },
        { x: 300, y: 220 },
      ],
    ];
    for (const [press, expected] of cases) expect(await lineStartFrom(page, press)).toEqual(expected);
    await page.close();
  });

  test('a moved line offers its ends where they are now', async () => {
    const { page } = await openCanvas(session, pageOf([line('l', { x: 300, y: 300 }, { x: 500, y: 300 })]));
    await setTool(page, 'select');
    await drag(page, { x: 400, y: 300 }, { x: 450, y: 350 });
    await run(page, 'ed.canvas.discardActiveObject()');
    expect(await lineStartFrom(page, { x: 355, y: 345 })).toEqual({ x: 350, y: 350 });
    await page.close();
  });

  test('of two candidates at one distance the lower object wins', async () => {
    // both rectangles put a corner 10 px from the press point, the lower one's to the left
    const { page } = await openCanvas(
      session,
      pageOf([rect('lower', 140, 150, 50, 50), rect('upper', 210, 200, 50, 50)]),
    );
    const start = await lineStartFrom(page, { x: 200, y: 200 });
    expect(start).toEqual({ x: 190, y: 200 });
    await page.close();
  });

  test('the end being dragged snaps to other shapes, never to its own line', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 500, 500, 40, 40)]));
    await setTool(page, 'line');
    await page.mouse.move(100, 100);
    await page.mouse.down();
    await page.mouse.move(105, 103, { steps: 3 });
    expect(await run(page, 'return [ed.drawing.object.x2, ed.drawing.object.y2]')).toEqual([105, 103]);
    await page.mouse.move(546, 544, { steps: 4 });
    await page.mouse.up();
    const created = (await takeEvents(page)).find(([n]) => n === 'shapeCreate')![1];
    expect(created).toMatchObject({ start: { x: 100, y: 100 }, end: { x: 540, y: 540 } });
    await page.close();
  });

  test('while a shape is dragged the ring keeps its state from the press; the release hides it', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 500, 500, 40, 40)]));
    await setTool(page, 'line');
    await page.mouse.move(546, 546);
    expect(await ring(page)).toEqual({ on: true, visible: true, at: { x: 540, y: 540 } });
    await page.mouse.down();
    await page.mouse.move(300, 300, { steps: 4 });
    expect(await ring(page)).toEqual({ on: true, visible: true, at: { x: 540, y: 540 } });
    await page.mouse.up();
    expect((await ring(page))?.visible).toBe(false);
    const created = (await takeEvents(page)).find(([n]) => n === 'shapeCreate')![1];
    expect(created).toMatchObject({ start: { x: 540, y: 540 }, end: { x: 300, y: 300 } });
    await page.close();
  });

  test('the ring is not part of the shapes and comes back after an undo took it away', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 100, 100, 50, 50)]));
    await page.mouse.move(103, 103);
    expect(await ring(page)).toMatchObject({ on: true, visible: true });
    expect(await run(page, 'return [ed.getAllShapes().length, ed.runGeometrySelfCheck().checked]')).toEqual([1, 1]);
    await run(page, 'ed.deleteShape("r"); ed.undo()');
    expect((await ring(page))?.on).toBe(false);
    await page.mouse.move(148, 148);
    await page.mouse.move(151, 151);
    expect(await ring(page)).toEqual({ on: true, visible: true, at: { x: 150, y: 150 } });
    expect(await run(page, 'return ed.canvas.getObjects().at(-1) === ed.snap.ring')).toBe(true);
    await page.close();
  });
});
