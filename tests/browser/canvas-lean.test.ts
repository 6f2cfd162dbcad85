// What keeps the canvas quick at thousands of shapes must not change what it
// shows: undo and redo keep unchanged drawings yet end as a full rebuild would,
// a wheel zoom or pan shows the shapes' layer moved (not drawn again) only until
// the view rests, and the snap ring lives on the top layer without leaving
// marks behind.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { decodePng } from '../../bench/png-decode.mjs';
import { DIST_TEST, openSession, type Session } from './harness';
import { circle, line, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';
import { toScreen, viewOf, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

const shapes = () => [
  rect('a', 100, 100, 80, 50),
  line('b', { x: 300, y: 100 }, { x: 420, y: 160 }),
  circle('c', 600, 300, 40, 25),
  rect('d', 200, 400, 60, 60, { fillColor: 'rgba(0, 128, 255, 0.3)' }),
];

/** Every drawn pixel of the shapes' layer as one text. */
const lowerPixels = (page: Page) =>
  run<string>(page, 'ed.canvas.renderAll(); return ed.canvas.lowerCanvasEl.toDataURL()');

/** Where the surface's top layer lies in the window. */
const canvasBox = (page: Page) =>
  run<{ x: number; y: number }>(
    page,
    'const r = ed.canvas.upperCanvasEl.getBoundingClientRect(); return { x: r.left, y: r.top }',
  );

/** The shapes' layer as it stands now, without drawing it again. */
const lowerAsShown = (page: Page) => run<string>(page, 'return ed.canvas.lowerCanvasEl.toDataURL()');

describe('undo and redo', () => {
  test('keep the drawings that did not change and rebuild the one that did', async () => {
    const { page, problems } = await openCanvas(session, pageOf(shapes()));
    await run(page, 'window.tagged = ed.shapeObjects()');
    await run(page, "ed.updateShape('c', { strokeColor: '#ff0000' })");
    await takeEvents(page);
    expect(await run(page, 'return ed.undo()')).toBe(true);
    const same = await run<boolean[]>(page, 'return ed.shapeObjects().map((o, i) => o === window.tagged[i])');
    expect(same).toEqual([true, true, false, true]);
    expect(await run(page, 'return ed.shapeObjects()[2].stroke')).not.toBe('#ff0000');
    const events = await takeEvents(page);
    expect(events.map(([n]) => n)).toEqual(['shapesChange']);
    expect((events[0]![1] as { id: string }[]).map((s) => s.id)).toEqual(['a', 'b', 'c', 'd']);
    expect(await run(page, 'return ed.runGeometrySelfCheck().ok')).toBe(true);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('end with the drawings, order and pixels that a full rebuild gives', async () => {
    const { page } = await openCanvas(session, pageOf(shapes()));
    // a restack, a deletion, an edit and a new shape, then back and forth
    await run(page, "ed.reorderShapes(['d', 'c', 'b', 'a'])");
    await run(page, "ed.deleteShape('b')");
    await run(page, "ed.updateShape('a', { fillColor: 'rgba(255, 0, 0, 0.5)' })");
    await run(page, `ed.addShapeObjects([${JSON.stringify(rect('e', 500, 500, 30, 30))}]); ed.pushHistory()`);
    const newest = await run<unknown[]>(page, 'return ed.getAllShapes()');
    for (const steps of [1, 2, 3, 4]) {
      await run(page, `for (let i = 0; i < ${steps}; i++) ed.undo()`);
      const kept = await run<unknown[]>(page, 'return ed.getAllShapes()');
      const keptPixels = await lowerPixels(page);
      // the same step drawn from scratch
      await run(page, 'ed.applySnapshot(ed.getAllShapes())');
      expect(await run(page, 'return ed.getAllShapes()')).toEqual(kept);
      expect(await lowerPixels(page)).toBe(keptPixels);
      await run(page, `for (let i = 0; i < ${steps}; i++) ed.redo()`);
    }
    expect(await run(page, 'return ed.getAllShapes()')).toEqual(newest);
    await page.close();
  });

  test('clear the selection and the highlight, as rebuilding every drawing did', async () => {
    const { page } = await openCanvas(session, pageOf(shapes()));
    await run(page, "ed.updateShape('b', { label: 'x' })");
    await run(page, "ed.selectShape('a')");
    await takeEvents(page);
    await run(page, 'ed.undo()');
    expect(await run(page, 'return ed.canvas.getActiveObject() ?? null')).toBeNull();
    expect((await takeEvents(page)).map(([n, p]) => [n, p === null ? null : 'x'])).toContainEqual([
      'shapeSelect',
      null,
    ]);
    expect(await run(page, 'return ed.shapeObjects()[0].stroke')).toBe('#FFB020');
    await page.close();
  });
});

describe('wheel zoom and pan', () => {
  test('show the moved scene while the gesture runs and the vectors once it rests', async () => {
    const { page } = await openCanvas(session, pageOf(shapes()));
    const box = await canvasBox(page);
    await page.mouse.move(box.x + 300, box.y + 200);
    for (let i = 0; i < 2; i++) await page.mouse.wheel(0, -100);
    // one more step, asked whether it runs as a gesture at once (a busy machine may let it rest before)
    const during = await run<boolean>(
      page,
      `ed.wrapper.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, clientX: ${box.x + 300}, clientY: ${box.y + 200}, bubbles: true, cancelable: true }));
       return ed.canvas.inGesture()`,
    );
    expect(during).toBe(true);
    await page.waitForFunction(
      () => !(window as unknown as { editor: { canvas: { inGesture(): boolean } } }).editor.canvas.inGesture(),
    );
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    const shown = await lowerAsShown(page);
    expect(await lowerPixels(page)).toBe(shown);
    // the view the user ends in is the one the wheel asked for
    expect((await viewOf(page))[0]).toBeCloseTo(1.331, 3);
    await page.close();
  });

  /** An opaque green room, whose inside is exactly its colour on screen at any zoom. */
  const GREEN = [32, 192, 64];
  const BACKGROUND = [34, 34, 34];
  const room = () => rect('g', 500, 150, 80, 60, { fillColor: '#20c040', strokeColor: '#20c040' });

  /** The screen's RGB at canvas-area points (the canvas sits at the window's top-left). */
  async function screenAt(page: Page, points: XY[]): Promise<number[][]> {
    const shot = decodePng(new Uint8Array(await page.screenshot({ clip: { x: 0, y: 0, width: 1200, height: 716 } })));
    return points.map(({ x, y }) => {
      const i = (Math.round(y) * shot.width + Math.round(x)) * 4;
      return [shot.rgba[i]!, shot.rgba[i + 1]!, shot.rgba[i + 2]!];
    });
  }

  test.each([
    [
      'a middle-button pan',
      async (page: Page) => {
        await page.mouse.move(600, 400);
        await page.mouse.down({ button: 'middle' });
        await page.mouse.move(650, 430, { steps: 5 });
      },
      (page: Page) => page.mouse.up({ button: 'middle' }),
      null,
    ],
    [
      'a wheel zoom',
      async (page: Page) => {
        await page.mouse.move(300, 200);
        for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
      },
      async () => {},
      // every step keeps the scene point under the cursor there
      { x: 300, y: 200 },
    ],
  ])(
    '%s moves the layer on screen without drawing it; at rest it is drawn afresh, in place',
    async (_gesture, begin, end, kept) => {
      const { page, problems } = await openCanvas(session, pageOf([...shapes(), room()]));
      // the load's own redraw comes on a later frame: the layer at rest is read after it
      await page.evaluate(() => new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn))));
      await run(
        page,
        `window.draws = 0;
         const draw = ed.canvas._renderObjects.bind(ed.canvas);
         ed.canvas._renderObjects = (c, o) => { if (c === ed.canvas.getContext()) window.draws += 1; return draw(c, o); }`,
      );
      const atRest = await lowerAsShown(page);
      // the gesture is held (steps that keep the view) from its start until the screen has been read
      await run(
        page,
        'window.hold = setInterval(() => ed.canvas.moveViewInGesture([...ed.canvas.viewportTransform]), 15)',
      );
      await begin(page);
      expect(await run(page, 'return ed.canvas.inGesture()')).toBe(true);
      const view = await viewOf(page);
      expect(view).not.toEqual([1, 0, 0, 1, 0, 0]);
      if (kept) {
        expect((kept.x - view[4]!) / view[0]!).toBeCloseTo(kept.x, 6);
        expect((kept.y - view[5]!) / view[3]!).toBeCloseTo(kept.y, 6);
      }
      // inside the room where the view shows it now, and where it was before
      const now = toScreen(view, { x: 540, y: 180 });
      const before = { x: 505, y: 155 };
      const [moved, left, uncovered] = await screenAt(page, [now, before, { x: 5, y: 5 }]);
      expect(moved).toEqual(GREEN);
      expect(left).not.toEqual(GREEN);
      // a pan leaves the top-left corner uncovered, a zoom in moves a drawing-free part there
      expect(uncovered).toEqual(BACKGROUND);
      expect(await run(page, 'return window.draws')).toBe(0);
      expect(await lowerAsShown(page)).toBe(atRest);
      // the pointer's place in the scene is read through the view, not through the moved layer
      const scene = await run<XY>(
        page,
        "const p = ed.canvas.getScenePoint(new MouseEvent('mousemove', { clientX: 700, clientY: 300 })); return { x: p.x, y: p.y }",
      );
      expect(scene.x).toBeCloseTo((700 - view[4]!) / view[0]!, 6);
      expect(scene.y).toBeCloseTo((300 - view[5]!) / view[3]!, 6);
      await run(page, 'clearInterval(window.hold)');
      await end(page);
      await page.waitForFunction(
        () => !(window as unknown as { editor: { canvas: { inGesture(): boolean } } }).editor.canvas.inGesture(),
      );
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      expect(await run(page, 'return window.draws')).toBeGreaterThan(0);
      // the layer and its container are as they were before the gesture
      expect(
        await run(
          page,
          `const l = ed.canvas.lowerCanvasEl.style, b = ed.canvas.wrapperEl.style;
           return [l.transform, l.transformOrigin, b.backgroundColor, b.overflow]`,
        ),
      ).toEqual(['', '', '', '']);
      // what it shows at rest is what a fresh drawing of the same view gives, on the layer and on screen
      const shown = await lowerAsShown(page);
      const screenShown = await screenAt(page, [now, before, { x: 5, y: 5 }]);
      expect(await lowerPixels(page)).toBe(shown);
      expect(shown).not.toBe(atRest);
      expect(await screenAt(page, [now, before, { x: 5, y: 5 }])).toEqual(screenShown);
      expect(screenShown[0]).toEqual(GREEN);
      expect(problems.errors).toEqual([]);
      await page.close();
    },
  );

  test('a new canvas size during a gesture ends it and draws the layer in place at once', async () => {
    const { page } = await openCanvas(session, pageOf([...shapes(), room()]));
    await page.mouse.move(300, 200);
    await page.mouse.wheel(0, -100);
    const during = await run<[boolean, boolean, string]>(
      page,
      `ed.canvas.moveViewInGesture([...ed.canvas.viewportTransform]);
       const was = ed.canvas.inGesture();
       w.setArea(1000, 600);
       ed.canvas.renderAll();
       return [was, ed.canvas.inGesture(), ed.canvas.lowerCanvasEl.style.transform];`,
    );
    expect(during).toEqual([true, false, '']);
    const shown = await lowerAsShown(page);
    expect(await lowerPixels(page)).toBe(shown);
    await page.close();
  });

  test('a view change that is no gesture ends one at once', async () => {
    const { page } = await openCanvas(session, pageOf(shapes()));
    const box = await canvasBox(page);
    await page.mouse.move(box.x + 300, box.y + 200);
    await page.mouse.wheel(0, -100);
    await run(page, 'ed.resetView()');
    expect(await run(page, 'return ed.canvas.inGesture()')).toBe(false);
    const shown = await lowerAsShown(page);
    expect(await lowerPixels(page)).toBe(shown);
    await page.close();
  });
});

describe('the pointer during a pan or a wheel zoom', () => {
  test('looks for no object under it, and hovers over shapes again once the pan ends', async () => {
    const { page } = await openCanvas(session, pageOf(shapes()));
    const box = await canvasBox(page);
    // every target search of the surface goes through searchPossibleTargets
    await run(
      page,
      `window.searches = 0;
       const search = ed.canvas.searchPossibleTargets.bind(ed.canvas);
       ed.canvas.searchPossibleTargets = (...args) => { window.searches += 1; return search(...args); }`,
    );
    const searches = () => run<number>(page, 'return window.searches');
    // over rectangle a (100, 100, 80 × 50): wheel steps, then a middle-button pan across the shapes
    await page.mouse.move(box.x + 140, box.y + 125);
    await run(page, 'window.searches = 0');
    for (let i = 0; i < 3; i++) await page.mouse.wheel(0, -100);
    expect(await searches()).toBe(0);
    await page.mouse.down({ button: 'middle' });
    const pressSearches = await searches();
    for (let i = 1; i <= 8; i++) await page.mouse.move(box.x + 140 + i * 20, box.y + 125 + i * 10);
    expect(await searches()).toBe(pressSearches);
    await page.mouse.up({ button: 'middle' });
    const view = await viewOf(page);
    expect(view[0]).toBeCloseTo(1.331, 3);
    await run(page, 'ed.canvas.endGesture()');
    // a plain move over rectangle a, where it is shown now, finds it and shows the move cursor
    const [z, , , , tx, ty] = view;
    await page.mouse.move(box.x + 140 * z! + tx!, box.y + 125 * z! + ty!);
    expect(await searches()).toBeGreaterThan(pressSearches);
    expect(await run(page, 'return ed.canvas.upperCanvasEl.style.cursor')).toBe('move');
    await page.close();
  });
});

describe('the snap ring on the top layer', () => {
  /** Whether the layer's pixel at canvas point `p` (current view) is the ring's amber. */
  const amberAt = (page: Page, layer: 'lowerCanvasEl' | 'upperCanvasEl', p: { x: number; y: number }) =>
    run<boolean>(
      page,
      `const el = ed.canvas.${layer}; const r = ed.canvas.getRetinaScaling();
       const d = el.getContext('2d').getImageData(Math.round(${p.x} * r), Math.round(${p.y} * r), 1, 1).data;
       return d[0] > 200 && d[1] > 120 && d[1] < 200 && d[2] < 80;`,
    );

  test('is drawn above the shapes, moves without redrawing them and leaves no mark', async () => {
    const { page, problems } = await openCanvas(
      session,
      pageOf([rect('r', 400, 300, 60, 40, { fillColor: 'transparent', strokeColor: '#2266ff' })]),
    );
    await run(page, "window.setProps({ currentTool: 'line' })");
    const box = await canvasBox(page);
    // the ring's right edge, 6 px right of the corner; its first use puts it on the surface
    await page.mouse.move(box.x + 402, box.y + 300);
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    await run(
      page,
      'window.renders = 0; const f = ed.canvas.renderCanvas.bind(ed.canvas); ed.canvas.renderCanvas = (c, o) => { window.renders += 1; return f(c, o); }',
    );
    expect(await amberAt(page, 'upperCanvasEl', { x: 406, y: 300 })).toBe(true);
    expect(await amberAt(page, 'lowerCanvasEl', { x: 406, y: 300 })).toBe(false);
    // moving it along the edge and away costs no redraw of the shapes
    await page.mouse.move(box.x + 458, box.y + 300);
    await page.mouse.move(box.x + 700, box.y + 600);
    await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
    expect(await run(page, 'return window.renders')).toBe(0);
    expect(await amberAt(page, 'upperCanvasEl', { x: 406, y: 300 })).toBe(false);
    // shown again, then taken off the surface by an undo: the top layer is wiped
    await page.mouse.move(box.x + 402, box.y + 300);
    await run(
      page,
      `ed.addShapeObjects([${JSON.stringify(line('l', { x: 10, y: 10 }, { x: 50, y: 50 }))}]); ed.pushHistory(); ed.undo(); ed.canvas.renderAll()`,
    );
    expect(await run(page, 'return ed.canvas.contains(ed.snap.ring)')).toBe(false);
    expect(await amberAt(page, 'upperCanvasEl', { x: 406, y: 300 })).toBe(false);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});
