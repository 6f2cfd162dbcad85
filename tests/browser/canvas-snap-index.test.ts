// The snap search through its grid against a pass over every object, on random
// scenes full of shared corners (ties), hidden and locked shapes, after user
// moves (one shape, a multiple selection), edits, resizes, deletes, undo and
// redo, drawing, pasting, reordering, a rescale and page loads.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { RectangleShape, Shape } from '../../page/model';
import { DIST_TEST, openSession, type Session } from './harness';
import {
  calibration,
  type CanvasWindow,
  circle,
  freehand,
  line,
  openCanvas,
  pageOf,
  picture,
  polygon,
  rect,
  run,
  takeEvents,
  waitForEvent,
} from './canvas-page';
import { drag, setTool } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

/** A small deterministic generator (mulberry32). */
function random(seed: number): () => number {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

/** `count` shapes on a 10 px lattice (so that corners and ends coincide), some hidden or locked. */
function scene(seed: number, count: number, prefix = 's'): Shape[] {
  const r = random(seed);
  const at = (max: number) => Math.round(r() * max) / 10;
  const shapes: Shape[] = [];
  for (let i = 0; i < count; i++) {
    const id = `${prefix}${i}`;
    const roll = r();
    const extra = roll < 0.08 ? { visible: false } : roll < 0.16 ? { locked: true } : {};
    const x = at(11000) * 1;
    const y = at(6600) * 1;
    const kind = Math.floor(r() * 5);
    if (kind === 0) shapes.push(rect(id, x, y, at(1500), at(1000), extra));
    else if (kind === 1) shapes.push(circle(id, x, y, at(600), at(400), extra));
    else if (kind === 2) shapes.push(line(id, { x, y }, { x: at(11000), y: at(6600) }, extra));
    else if (kind === 3)
      shapes.push(
        polygon(
          id,
          [
            { x, y },
            { x: x + 40, y },
            { x, y: y + 30 },
          ],
          extra,
        ),
      );
    else
      shapes.push(
        freehand(
          id,
          [
            { x, y },
            { x: x + 20, y: y + 10 },
            { x: x + 30, y: y + 40 },
          ],
          extra,
        ),
      );
  }
  return shapes;
}

/**
 * Both searches at points on and around every candidate and at random points,
 * at several zoom levels; the differences found (none expected) and how many
 * points were compared. The grid must hold every object on the surface.
 */
async function mismatches(page: Page, seed: number): Promise<{ diffs: unknown[]; compared: number; held: boolean }> {
  return page.evaluate((seed) => {
    const w = window as unknown as {
      editor: {
        canvas: { _objects: object[] };
        snap: { grid: { size: number } };
        zoomToLevel(z: number): void;
        resetView(): void;
      };
      snapSearch: Record<'indexed' | 'plain', (ed: unknown, p: { x: number; y: number }) => unknown> & {
        candidates(obj: object): { x: number; y: number }[];
      };
    };
    const ed = w.editor;
    let a = seed >>> 0;
    const r = () => {
      a = (Math.imul(a, 1664525) + 1013904223) >>> 0;
      return a / 4294967296;
    };
    const diffs: unknown[] = [];
    let compared = 0;
    const compare = (p: { x: number; y: number }, zoom: number) => {
      const indexed = w.snapSearch.indexed(ed, p);
      const plain = w.snapSearch.plain(ed, p);
      compared += 1;
      if (JSON.stringify(indexed) !== JSON.stringify(plain)) diffs.push({ p, zoom, indexed, plain });
    };
    // every point that objects offer or would offer (hidden and locked ones too), and each object's centre
    const spots: { x: number; y: number }[] = [];
    for (const obj of ed.canvas._objects) {
      spots.push(...w.snapSearch.candidates(obj));
      const c = (obj as { getCenterPoint(): { x: number; y: number } }).getCenterPoint();
      spots.push({ x: c.x, y: c.y });
    }
    for (const zoom of [1, 2.5, 0.4, 0.1]) {
      ed.zoomToLevel(zoom);
      const reach = 20 / zoom;
      for (const s of spots) {
        compare(s, zoom);
        compare({ x: s.x + (r() - 0.5) * 2 * reach, y: s.y + (r() - 0.5) * 2 * reach }, zoom);
      }
      for (let i = 0; i < 300; i++) compare({ x: r() * 1300 - 50, y: r() * 800 - 40 }, zoom);
      // on the lattice, where ties between shared corners happen
      for (let i = 0; i < 300; i++) compare({ x: Math.round(r() * 120) * 10 + 5, y: Math.round(r() * 70) * 10 }, zoom);
    }
    ed.resetView();
    return { diffs: diffs.slice(0, 5), compared, held: ed.snap.grid.size === ed.canvas._objects.length };
  }, seed);
}

async function expectSame(page: Page, seed: number): Promise<void> {
  const { diffs, compared, held } = await mismatches(page, seed);
  expect(diffs).toEqual([]);
  expect(compared).toBeGreaterThan(1000);
  expect(held).toBe(true);
}

describe('the snap search through its grid finds what a pass over every object finds', () => {
  test.each([1, 2, 3])('random scene %s through moves, edits, deletes, undo, drawing and loads', async (seed) => {
    const shapes = scene(seed, 150);
    const { page, problems } = await openCanvas(session);
    await page.evaluate((p) => (window as unknown as CanvasWindow).editor.loadPage(p), pageOf(shapes));
    // the first search fills the grid
    await page.mouse.move(5, 5);
    await expectSame(page, seed);

    // a user drag of one shape, compared while it is held and after the release
    const free = (shapes as RectangleShape[]).find(
      (s) => s.type === 'rectangle' && s.visible && !s.locked && s.width > 20 && s.height > 20,
    )!;
    const inside = { x: free.x + free.width / 2, y: free.y + free.height / 2 };
    await setTool(page, 'select');
    await page.mouse.move(inside.x, inside.y);
    await page.mouse.down();
    await page.mouse.move(inside.x + 37, inside.y + 23, { steps: 4 });
    await expectSame(page, seed + 10);
    await page.mouse.up();
    await expectSame(page, seed + 11);

    // a multiple selection swept with the select tool, dragged, then left
    await drag(page, { x: 1195, y: 710 }, { x: 700, y: 400 });
    const members = await run<number>(
      page,
      'const a = ed.canvas.getActiveObject(); return a?.getObjects?.().length ?? 0',
    );
    expect(members).toBeGreaterThan(1);
    const box = await run<{ x: number; y: number }>(
      page,
      'const c = ed.canvas.getActiveObject().getCenterPoint(); return { x: c.x, y: c.y }',
    );
    await page.mouse.move(box.x, box.y);
    await page.mouse.down();
    await page.mouse.move(box.x - 55, box.y - 31, { steps: 4 });
    await expectSame(page, seed + 20);
    await page.mouse.up();
    await expectSame(page, seed + 21);
    await run(page, 'ed.deselectAll()');
    await expectSame(page, seed + 22);

    // edits, a resize, lock, visibility and restacking
    const ids = shapes.map((s) => s.id);
    const line0 = shapes.find((s) => s.type === 'line')!.id;
    const circle0 = shapes.find((s) => s.type === 'circle')!.id;
    await run(
      page,
      `ed.updateShape('${ids[3]}', { strokeWidth: 9 });
       ed.setCalibration(${JSON.stringify(calibration(2))});
       ed.resizeShape({ shapeId: '${free.id}', width: 33, height: 21 });
       ed.resizeShape({ shapeId: '${line0}', length: 44 });
       ed.resizeShape({ shapeId: '${circle0}', radius: 17 });
       ed.toggleShapeLock('${ids[5]}'); ed.toggleShapeVisibility('${ids[6]}');
       ed.reorderShapes(${JSON.stringify([...ids].reverse())});`,
    );
    await expectSame(page, seed + 30);

    // deletes, then undo and redo over them and over the edits
    await run(page, `for (const id of ${JSON.stringify(ids.slice(10, 40))}) ed.deleteShape(id);`);
    await expectSame(page, seed + 40);
    await run(page, 'for (let i = 0; i < 12; i++) ed.undo(); ed.redo(); ed.redo();');
    await expectSame(page, seed + 41);

    // shapes drawn with the tools, a duplicate and a paste
    await setTool(page, 'line');
    await drag(page, { x: 13, y: 707 }, { x: 405, y: 333 });
    await setTool(page, 'rectangle');
    await drag(page, { x: 1190, y: 15 }, { x: 1100, y: 100 });
    await setTool(page, 'circle');
    await drag(page, { x: 640, y: 360 }, { x: 655, y: 371 });
    await expectSame(page, seed + 50);
    const last = await run<Shape>(page, 'return ed.getAllShapes().at(-1)');
    await run(
      page,
      `ed.selectShape('${last.id}'); ed.copySelection(); ed.pasteShape(); ed.duplicateShape(ed.getAllShapes()[0])`,
    );
    await expectSame(page, seed + 51);

    // a page load without a picture, then one whose shapes are remapped to a picture
    await takeEvents(page);
    await page.evaluate(
      (p) => (window as unknown as CanvasWindow).editor.loadPage(p),
      pageOf(scene(seed + 100, 120, 't')),
    );
    await expectSame(page, seed + 60);
    const image = await picture(page, 800, 500);
    const remapped = pageOf(scene(seed + 200, 120, 'u'), {
      imageData: image,
      savedCanvasWidth: 900,
      savedCanvasHeight: 600,
    });
    await page.evaluate((p) => (window as unknown as CanvasWindow).editor.loadPage(p), remapped);
    await waitForEvent(page, 'pageLoaded', 2);
    await expectSame(page, seed + 61);
    await run(page, 'ed.undo(); ed.clearAllShapes(); ed.undo()');
    await expectSame(page, seed + 62);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});

/**
 * The surface's hover search against fabric's own at points scattered around
 * every object at the present zoom (`perObject` each, from `seed`), and at
 * points right of each object on and about the heights of its corners, where
 * fabric's ray may pass through a corner: the points where they differ (the
 * first few) and how many points hit an object.
 */
function hoverSearchDiffs(page: Page, seed: number, perObject: number): Promise<{ out: unknown[]; hits: number }> {
  return page.evaluate(
    ([seed, perObject]) => {
      const w = window as unknown as CanvasWindow;
      const canvas = w.editor.canvas!;
      const plainSearch = w.fabric.Canvas.prototype.searchPossibleTargets;
      let a = seed;
      const r = () => {
        a = (Math.imul(a, 1664525) + 1013904223) >>> 0;
        return a / 4294967296;
      };
      const objects = canvas._objects;
      const out: unknown[] = [];
      let hits = 0;
      const compare = (x: number, y: number) => {
        const p = new w.fabric.Point(x, y);
        const mine = canvas.searchPossibleTargets(objects, p).target;
        const plain = plainSearch.call(canvas, objects, p).target;
        if (mine !== plain)
          out.push({ zoom: canvas.getZoom(), p, mine: objects.indexOf(mine!), plain: objects.indexOf(plain!) });
        return mine;
      };
      for (const obj of objects) {
        const c = obj.getCenterPoint();
        const { width, height } = obj.getBoundingRect();
        for (let k = 0; k < perObject; k++)
          if (compare(c.x + (r() - 0.5) * (width + 40), c.y + (r() - 0.5) * (height + 40))) hits += 1;
        const corners = obj.aCoords;
        const right = Math.max(corners.tl.x, corners.tr.x, corners.br.x, corners.bl.x);
        for (const y of [corners.tl.y, corners.tr.y, corners.br.y, corners.bl.y])
          for (const dy of [0, 1e-9, -1e-9, 0.01, -0.01, 0.5])
            for (const dx of [1e-9, 0.5, 40]) compare(right + dx, y + dy);
      }
      return { out: out.slice(0, 5), hits };
    },
    [seed, perObject],
  );
}

describe('the hover search passes over only objects it could not hit', () => {
  test('on turned, scaled, skewed, highlighted and selected shapes at several zooms it finds what fabric alone finds', async () => {
    const { page, problems } = await openCanvas(session);
    await page.evaluate((p) => (window as unknown as CanvasWindow).editor.loadPage(p), pageOf(scene(7, 200)));
    // a drag with the select tool moves a shape through fabric's own transform
    await setTool(page, 'select');
    await drag(page, { x: 5, y: 5 }, { x: 1190, y: 710 });
    await drag(page, { x: 1195, y: 5 }, { x: 1195, y: 6 });
    await page.evaluate(() => {
      const w = window as unknown as CanvasWindow;
      const ed = w.editor;
      const canvas = ed.canvas!;
      let a = 12345;
      const r = () => {
        a = (Math.imul(a, 1664525) + 1013904223) >>> 0;
        return a / 4294967296;
      };
      const objects = canvas.getObjects();
      objects.forEach((o, i) => {
        if (i % 3 === 0) o.set({ angle: r() * 360 });
        if (i % 7 === 0) o.set({ scaleX: 0.5 + r() * 2, skewX: r() * 30 });
        // placed again, except every eleventh, which keeps its old corners (for fabric too)
        if (i % 11 !== 0) o.setCoords();
      });
      // a highlighted shape (wider stroke, a shadow) and a turned multiple selection
      const firstId = ed.getAllShapes()[20]!.id;
      ed.selectShape(firstId);
      canvas.setActiveObject(new w.fabric.ActiveSelection(objects.slice(30, 42), { canvas }));
      canvas.getActiveObject()!.set({ angle: 20 });
      canvas.getActiveObject()!.setCoords();
    });
    const diffs = { out: [] as unknown[], hits: 0 };
    for (const [k, zoom] of [1, 3, 0.3].entries()) {
      await run(page, `ed.zoomToLevel(${zoom})`);
      const found = await hoverSearchDiffs(page, 12345 + k, 8);
      diffs.out.push(...found.out);
      diffs.hits += found.hits;
    }
    expect(diffs.out).toEqual([]);
    expect(diffs.hits).toBeGreaterThan(300);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test('after reordering, deleting, adding and moving shapes between searches it still finds what fabric alone finds', async () => {
    const { page, problems } = await openCanvas(session);
    await page.evaluate((p) => (window as unknown as CanvasWindow).editor.loadPage(p), pageOf(scene(11, 150)));
    // each step changes the surface's list or a shape's corners; the searches run between the steps
    const steps: [string, string][] = [
      ['reversed', 'ed.reorderShapes(ed.getAllShapes().map((s) => s.id).reverse())'],
      [
        'one to the front, one to the back',
        'ed.canvas.bringObjectToFront(ed.canvas._objects[3]); ed.canvas.sendObjectToBack(ed.canvas._objects[100])',
      ],
      ['40 deleted', 'for (const s of ed.getAllShapes().slice(0, 40)) ed.deleteShape(s.id)'],
      ['the deletion undone', 'ed.undo()'],
      ['30 added', `ed.addShapeObjects(${JSON.stringify(scene(12, 30, 'n'))})`],
      [
        'a rectangle edited, a shape moved',
        "ed.updateShape(ed.getAllShapes().find((s) => s.type === 'rectangle').id, { x: 300, y: 200 }); ed.canvas._objects[7].set({ left: 40, top: 500 }).setCoords()",
      ],
      ['cleared and back', 'ed.clearAllShapes(); ed.undo()'],
    ];
    const diffs: unknown[] = [];
    let hits = 0;
    for (const [k, [step, body]] of steps.entries()) {
      await run(page, body);
      const found = await hoverSearchDiffs(page, 777 + k, 4);
      hits += found.hits;
      if (found.out.length > 0) diffs.push({ step, out: found.out });
    }
    expect(diffs).toEqual([]);
    expect(hits).toBeGreaterThan(500);
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});
