// Undo and redo on the live canvas, and the one-entry shape clipboard.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DIST_TEST, openSession, type Session } from './harness';
import { line, names, openCanvas, pageOf, rect, run, takeEvents } from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

describe('history on the canvas', () => {
  test('undo and redo rebuild the shapes, keep calibration marks and drop the snap ring', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)]));
    const seen = await run<Record<string, unknown>>(
      page,
      `
      const mark = new w.fabric.Circle({ radius: 6, selectable: false, evented: false }); mark.data = { isCalibrationMarker: true };
      const ring = new w.fabric.Circle({ radius: 6, selectable: false, evented: false }); ring.data = { isSnapIndicator: true };
      ed.canvas.add(mark, ring); ed.snap.ring = ring;
      ed.selectShape('a');
      ed.updateShape('a', { label: 'one' });
      const atSaved = ed.isAtSavedState();
      const undone = ed.undo();
      const after = { atSaved: ed.isAtSavedState(), label: ed.getAllShapes()[0].label, mark: ed.canvas.contains(mark), ring: ed.canvas.contains(ring),
        stroke: ed.shapeObjects()[0].stroke, active: ed.canvas.getActiveObject() ?? null };
      const redone = ed.redo();
      return { atSaved, undone, after, redone, label: ed.getAllShapes()[0].label, again: ed.redo() };`,
    );
    expect(seen).toEqual({
      atSaved: false,
      undone: true,
      redone: true,
      label: 'one',
      again: false,
      after: { atSaved: true, label: '', mark: true, ring: false, stroke: '#FFB020', active: null },
    });
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', 'shapesChange', 'shapeSelect', 'shapesChange', 'shapesChange']);
    expect(ev[2]![1]).toBeNull();
    await page.close();
  });

  test.each([
    ['an undo', `ed.undo();`, 'shapesChange'],
    [
      'a page load',
      `ed.loadPage({ id: 'p2', name: 'P2', imageData: null, calibration: null, shapes: [], width: 1, height: 1 });`,
      'pageLoaded',
    ],
    ['clearCanvas', `ed.clearCanvas();`, null],
  ])('%s drops a multiple selection of the drawings it removes', async (_n, act, then) => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50), rect('b', 400, 100, 100, 50)]));
    const seen = await run<unknown>(
      page,
      `
      ed.updateShape('a', { label: 'one' });
      ed.canvas.setActiveObject(new w.fabric.ActiveSelection(ed.shapeObjects(), { canvas: ed.canvas }));
      w.events.length = 0;
      ${act}
      return { active: ed.canvas.getActiveObject() ?? null, copied: ed.copySelection() };`,
    );
    expect(seen).toEqual({ active: null, copied: false });
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', ...(then ? [then] : [])]);
    expect(ev[0]![1]).toBeNull();
    await page.close();
  });
});

describe('clipboard', () => {
  test('two pastes of one copy land 20 px off the copy-time place, each with its own id', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([rect('a', 100, 100, 100, 50), line('l', { x: 300, y: 300 }, { x: 400, y: 350 })]),
    );
    const t0 = Date.now();
    const seen = await run<Record<string, unknown>>(
      page,
      `
      const empty = [ed.copySelection(), ed.pasteShape()];
      ed.selectShape('a');
      const copied = ed.copySelection();
      const o = ed.findShapeObject('a'); o.set({ left: 500 }); o.setCoords(); // later changes do not reach the clipboard
      ed.updateShape('a', { label: 'changed' });
      const ids = [];
      const pasted = [ed.pasteShape((id) => ids.push(id)), ed.pasteShape((id) => ids.push(id))];
      const objs = ed.shapeObjects();
      const last = objs.slice(-2).map((p) => ({ stroke: p.stroke, width: p.strokeWidth, shadow: p.shadow, selected: p === ed.canvas.getActiveObject() }));
      return { empty, copied, pasted, ids, last, shapes: ed.getAllShapes() };`,
    );
    expect(seen.empty).toEqual([false, false]);
    expect(seen.copied).toBe(true);
    expect(seen.pasted).toEqual([true, true]);
    // copied while highlighted: pasted in its own stroke, no glow, not selected
    expect(seen.last).toEqual([
      { stroke: '#FFB020', width: 2, shadow: null, selected: false },
      { stroke: '#FFB020', width: 2, shadow: null, selected: false },
    ]);
    const shapes = seen.shapes as { id: string; x: number; y: number; label: string; createdAt: number }[];
    const [p1, p2] = shapes.slice(-2);
    expect(seen.ids).toEqual([p1!.id, p2!.id]);
    expect(new Set(shapes.map((s) => s.id)).size).toBe(4);
    for (const p of [p1!, p2!]) {
      expect(p).toMatchObject({ x: 120, y: 120, label: '' });
      expect(p.createdAt).toBeGreaterThanOrEqual(t0);
    }
    const ev = await takeEvents(page);
    expect(names(ev).slice(-4)).toEqual(['shapesChange', 'shapeCreate', 'shapesChange', 'shapeCreate']);
    expect(ev.at(-1)![1]).toMatchObject({ id: p2!.id, x: 120, y: 120 });
    await page.close();
  });

  test('undoing a paste removes the pasted shape', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)]));
    await run(page, `ed.selectShape('a'); ed.copySelection(); ed.pasteShape(); ed.undo();`);
    const ev = await takeEvents(page);
    expect(names(ev)).toEqual(['shapeSelect', 'shapesChange', 'shapeCreate', 'shapeSelect', 'shapesChange']);
    expect((ev[1]![1] as unknown[]).length).toBe(2);
    expect((ev[4]![1] as { id: string }[]).map((s) => s.id)).toEqual(['a']);
    await page.close();
  });

  test('a multiple selection copies its first member with a record, from where it lies on the canvas', async () => {
    const { page } = await openCanvas(
      session,
      pageOf([line('l', { x: 300, y: 300 }, { x: 400, y: 300 }), rect('a', 100, 100, 100, 50)]),
    );
    const seen = await run<Record<string, unknown>>(
      page,
      `
      const plain = new w.fabric.Rect({ left: 0, top: 0, width: 10, height: 10 });
      ed.canvas.add(plain);
      const sel = new w.fabric.ActiveSelection([plain, ...ed.shapeObjects()], { canvas: ed.canvas });
      ed.canvas.setActiveObject(sel);
      sel.set({ left: sel.left + 30 }); sel.setCoords();
      ed.copySelection();
      ed.canvas.discardActiveObject();
      ed.pasteShape();
      return ed.getAllShapes().at(-1);`,
    );
    expect(seen).toMatchObject({ type: 'line', start: { x: 350, y: 320 }, end: { x: 450, y: 320 } });
    await page.close();
  });

  test('a page load empties the clipboard', async () => {
    const { page } = await openCanvas(session, pageOf([rect('a', 100, 100, 100, 50)]));
    const seen = await run<unknown[]>(
      page,
      `
      ed.selectShape('a');
      const copied = ed.copySelection();
      ed.loadPage({ id: 'p2', name: 'P2', imageData: null, calibration: null, shapes: [], width: 1, height: 1 });
      return [copied, ed.pasteShape()];`,
    );
    expect(seen).toEqual([true, false]);
    await page.close();
  });
});
