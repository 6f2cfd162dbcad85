// Snapping of the points being placed to the corners, centres and line ends of
// the shapes on the canvas, and the ring that shows where the pointer would snap.
import { Circle, Ellipse, Line, Rect, type FabricObject } from 'fabric';
import { DEFAULT_STROKE, distance, type CanvasPoint } from '../model';
import type { CanvasContext } from './context';
import { SnapGrid } from './snapGrid';
import { setData, transformLocalPoint } from './shapeObjects';
import { placeOnTopLayer } from './surface';

/**
 * The snap ring, made on first use. Clearing, undo, redo and page loading take
 * it off the surface but keep it here; its next use adds it back.
 *
 * The grid holds every object's snap points as they were when last seen, so
 * that a search measures only the objects near the pointer. It is filled at the
 * first search and kept current from then on: the surface's own add, remove and
 * transform events, and `snapPointsChanged` from every other change of an
 * object's geometry, mark objects as changed; the next search re-reads them.
 */
export class SnapState {
  ring: FabricObject | null = null;
  readonly grid = new SnapGrid<FabricObject>();
  /** whether the grid holds every object on the surface */
  filled = false;
  readonly changed = new Set<FabricObject>();
}

/** The snap radius in screen pixels; divided by the zoom it gives canvas pixels. */
export const SNAP_DISTANCE = 15;

export interface SnapHit {
  point: CanvasPoint;
  distance: number;
}

/**
 * The points an object offers for snapping: a rectangle's four unrotated corners
 * (top-left, top-right, bottom-left, bottom-right), an ellipse's centre, a
 * line's two ends where they lie now. Polygons and paths offer none.
 */
export function candidatesOf(obj: FabricObject): CanvasPoint[] {
  if (obj instanceof Rect) {
    const { x: left, y: top } = obj.getXY();
    const w = obj.width * obj.scaleX;
    const h = obj.height * obj.scaleY;
    return [
      { x: left, y: top },
      { x: left + w, y: top },
      { x: left, y: top + h },
      { x: left + w, y: top + h },
    ];
  }
  if (obj instanceof Ellipse || obj instanceof Circle) {
    const c = obj.getCenterPoint();
    return [{ x: c.x, y: c.y }];
  }
  if (obj instanceof Line) {
    const lp = obj.calcLinePoints();
    return [transformLocalPoint(obj, lp.x1, lp.y1), transformLocalPoint(obj, lp.x2, lp.y2)];
  }
  return [];
}

/** Whether an object offers its points now: selectable, visible, not the drawing in progress. */
function offers(ctx: CanvasContext, obj: FabricObject): boolean {
  return obj.selectable && obj.visible && obj !== ctx.drawing.object;
}

/**
 * The nearest candidate strictly closer than SNAP_DISTANCE screen pixels, from
 * the selectable, visible objects other than the one being drawn; of equal
 * distances the earlier (lower) one stays. The grid finds the objects near `p`;
 * their points are read afresh, so the result is that of a pass over every
 * object (`findSnapPointInAll`).
 */
export function findSnapPoint(ctx: CanvasContext, p: CanvasPoint): SnapHit | null {
  const canvas = ctx.canvas;
  if (!canvas) return null;
  const radius = SNAP_DISTANCE / ctx.view.zoom;
  bringGridUpToDate(ctx);
  let best: SnapHit | null = null;
  let bestDistance = radius;
  let bestOwner: FabricObject | null = null;
  let bestOrder = -1;
  for (const obj of ctx.snap.grid.near(p, radius)) {
    if (!offers(ctx, obj)) continue;
    let order = -1;
    for (const c of candidatesOf(obj)) {
      const d = distance(c, p);
      if (d > bestDistance || !(d <= bestDistance)) continue;
      if (d === bestDistance) {
        // a tie: the lower object stays, and within one object the earlier point
        if (!best || obj === bestOwner) continue;
        if (order < 0) order = canvas._objects.indexOf(obj);
        if (bestOrder < 0) bestOrder = canvas._objects.indexOf(bestOwner!);
        if (order > bestOrder) continue;
      }
      bestDistance = d;
      best = { point: c, distance: d };
      if (bestOwner !== obj) bestOrder = order;
      bestOwner = obj;
    }
  }
  return best;
}

/** The same search as a pass over every object on the surface, bottom first. */
export function findSnapPointInAll(ctx: CanvasContext, p: CanvasPoint): SnapHit | null {
  const canvas = ctx.canvas;
  if (!canvas) return null;
  let best: SnapHit | null = null;
  let bestDistance = SNAP_DISTANCE / ctx.view.zoom;
  for (const obj of canvas.getObjects()) {
    if (!offers(ctx, obj)) continue;
    for (const c of candidatesOf(obj)) {
      const d = distance(c, p);
      if (d < bestDistance) {
        bestDistance = d;
        best = { point: c, distance: d };
      }
    }
  }
  return best;
}

/**
 * Marks an object whose snap points may have moved in a way the surface's own
 * events do not report (a record edit, the drawing in progress becoming a
 * shape); the next search re-reads it.
 */
export function snapPointsChanged(ctx: CanvasContext, obj: FabricObject): void {
  if (ctx.snap.filled) ctx.snap.changed.add(obj);
}

function bringGridUpToDate(ctx: CanvasContext): void {
  const snap = ctx.snap;
  const canvas = ctx.canvas!;
  if (!snap.filled) {
    snap.grid.clear();
    for (const obj of canvas._objects) snap.grid.set(obj, candidatesOf(obj));
    snap.changed.clear();
    snap.filled = true;
    return;
  }
  if (snap.changed.size === 0) return;
  for (const obj of snap.changed) if (snap.grid.has(obj)) snap.grid.set(obj, candidatesOf(obj));
  snap.changed.clear();
}

/** An object and, for a multiple selection, each of its members. */
function withMembers(obj: FabricObject | undefined): FabricObject[] {
  if (!obj) return [];
  const members = (obj as { getObjects?: () => FabricObject[] }).getObjects?.() ?? [];
  return [obj, ...members];
}

/**
 * Keeps the grid current with the surface's own changes: objects added and
 * removed, moved, scaled or rotated by the user (a multiple selection moves its
 * members), and members that join or leave a multiple selection, whose
 * positions the surface then rewrites.
 */
export function setupSnapTracking(ctx: CanvasContext): void {
  const canvas = ctx.canvas!;
  const snap = ctx.snap;
  const mark = (objs: readonly FabricObject[]) => {
    if (snap.filled) for (const o of objs) snap.changed.add(o);
  };
  canvas.on('object:added', (e) => {
    if (!snap.filled) return;
    snap.grid.set(e.target, []);
    snap.changed.add(e.target);
  });
  canvas.on('object:removed', (e) => {
    snap.grid.delete(e.target);
    snap.changed.delete(e.target);
  });
  for (const name of [
    'object:moving',
    'object:scaling',
    'object:rotating',
    'object:skewing',
    'object:resizing',
    'object:modified',
  ] as const)
    canvas.on(name, (e) => mark(withMembers(e.target)));
  const selectionChange = (e: { selected?: FabricObject[]; deselected?: FabricObject[] }) =>
    mark([...(e.selected ?? []), ...(e.deselected ?? [])].flatMap(withMembers));
  canvas.on('selection:created', selectionChange);
  canvas.on('selection:updated', selectionChange);
  canvas.on('selection:cleared', selectionChange);
}

export function snapToNearest(ctx: CanvasContext, p: CanvasPoint): CanvasPoint {
  const hit = findSnapPoint(ctx, p);
  return hit ? { x: hit.point.x, y: hit.point.y } : { x: p.x, y: p.y };
}

function makeSnapRing(): FabricObject {
  const ring = new Circle({
    radius: 6,
    originX: 'center',
    originY: 'center',
    fill: 'transparent',
    stroke: DEFAULT_STROKE,
    strokeWidth: 2,
    selectable: false,
    evented: false,
    visible: false,
    // never picked, so it needs no handles: placing it at every move then works out
    // its corners alone, not the nine handles' places too
    controls: {},
  });
  setData(ring, { isSnapIndicator: true });
  // the live view draws it on the top layer: moving it repaints no shape
  placeOnTopLayer(ring);
  return ring;
}

/** Shows the ring on the candidate under the pointer, or hides it when there is none. */
export function updateSnapIndicator(ctx: CanvasContext, p: CanvasPoint): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const hit = findSnapPoint(ctx, p);
  if (!hit) {
    hideSnapIndicator(ctx);
    return;
  }
  const ring = (ctx.snap.ring ??= makeSnapRing());
  // the surface's own list, not a copy of its thousands of objects at every move;
  // only a ring not on top is looked for in it
  const objects = canvas._objects;
  const onTop = objects[objects.length - 1] === ring;
  if (!onTop) {
    if (objects.includes(ring)) canvas.bringObjectToFront(ring);
    else canvas.add(ring);
  }
  if (!ring.visible || ring.left !== hit.point.x || ring.top !== hit.point.y || !onTop) {
    ring.set({ left: hit.point.x, top: hit.point.y, visible: true });
    ring.setCoords();
    canvas.renderTop();
  }
}

export function hideSnapIndicator(ctx: CanvasContext): void {
  const ring = ctx.snap.ring;
  if (!ring || !ring.visible) return;
  ring.set({ visible: false });
  ctx.canvas?.renderTop();
}

/** At tear-down: the ring belonged to the surface that is gone. */
export function forgetSnapRing(ctx: CanvasContext): void {
  ctx.snap.ring = null;
  ctx.snap.grid.clear();
  ctx.snap.changed.clear();
  ctx.snap.filled = false;
}
