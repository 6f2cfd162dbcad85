// Snapping of the points being placed to the corners, centres and line ends of
// the shapes on the canvas, and the ring that shows where the pointer would snap.
import { Circle, Ellipse, Line, Rect, type FabricObject } from 'fabric';
import { DEFAULT_STROKE, distance, type CanvasPoint } from '../model';
import type { CanvasContext } from './context';
import { setData, transformLocalPoint } from './shapeObjects';
import { placeOnTopLayer } from './surface';

/**
 * The snap ring, made on first use. Clearing, undo, redo and page loading take
 * it off the surface but keep it here; its next use adds it back.
 */
export class SnapState {
  ring: FabricObject | null = null;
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
function candidatesOf(obj: FabricObject): CanvasPoint[] {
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

/**
 * The nearest candidate strictly closer than SNAP_DISTANCE screen pixels, from
 * the selectable, visible objects other than the one being drawn; of equal
 * distances the earlier (lower) one stays.
 */
export function findSnapPoint(ctx: CanvasContext, p: CanvasPoint): SnapHit | null {
  const canvas = ctx.canvas;
  if (!canvas) return null;
  let best: SnapHit | null = null;
  let bestDistance = SNAP_DISTANCE / ctx.view.zoom;
  for (const obj of canvas.getObjects()) {
    if (!obj.selectable || !obj.visible || obj === ctx.drawing.object) continue;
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
  const objects = canvas.getObjects();
  const onTop = objects[objects.length - 1] === ring;
  if (!objects.includes(ring)) canvas.add(ring);
  else if (!onTop) canvas.bringObjectToFront(ring);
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
}
