// Re-deriving shape records from their drawings after the user moved, scaled or
// rotated one drawing or a multiple selection; bringing every record's
// geometry back to its drawing's (normalisation before a save); and the
// self-check that compares the two without changing anything.
import { ActiveSelection, Ellipse, util, type FabricObject } from 'fabric';
import {
  calculateArea,
  calculatePerimeter,
  distance,
  geometryDiffCount,
  measurementFor,
  type SelfCheckResult,
  type Shape,
} from '../model';
import type { CanvasContext } from './context';
import { readObjectGeometry, setData, shapeOf } from './shapeObjects';

/**
 * The drawing's scale and turn on the canvas: its own, or for a member of a
 * multiple selection its own composed with the selection's.
 */
function placedTransform(obj: FabricObject): { scaleX: number; scaleY: number; angle: number } {
  if (!obj.group) return { scaleX: obj.scaleX, scaleY: obj.scaleY, angle: obj.angle || 0 };
  const d = util.qrDecompose(obj.calcTransformMatrix());
  return { scaleX: Math.abs(d.scaleX), scaleY: Math.abs(d.scaleY), angle: d.angle || 0 };
}

/**
 * The record of `obj` with its geometry, sizes and values as the drawing now
 * shows them at `sf` pixels per unit, and `updatedAt` = `now`.
 */
export function deriveRecord(shape: Shape, obj: FabricObject, sf: number, now: number): Shape {
  const live = readObjectGeometry(shape, obj);
  const placed = placedTransform(obj);
  switch (shape.type) {
    case 'rectangle': {
      const width = (obj.width * placed.scaleX) / sf;
      const height = (obj.height * placed.scaleY) / sf;
      const area = width * height;
      const perimeter = 2 * (width + height);
      const sizes = { width, height, area, perimeter };
      return {
        ...shape,
        updatedAt: now,
        x: live.x ?? obj.left,
        y: live.y ?? obj.top,
        ...sizes,
        rotation: placed.angle,
        measurement: measurementFor({ type: 'rectangle', showAs: shape.showAs, ...sizes }),
      };
    }
    case 'line': {
      const start = live.start ?? shape.start;
      const end = live.end ?? shape.end;
      const length = distance(start, end) / sf;
      return { ...shape, updatedAt: now, start, end, length, measurement: length };
    }
    case 'circle': {
      const rx = obj instanceof Ellipse ? obj.rx : 0;
      const ry = obj instanceof Ellipse ? obj.ry : 0;
      const a = ((rx || 0) * placed.scaleX) / sf;
      const b = ((ry || 0) * placed.scaleY) / sf;
      const mean = (a + b) / 2;
      const area = Math.PI * a * b;
      return {
        ...shape,
        updatedAt: now,
        center: live.center ?? shape.center,
        radiusX: a,
        radiusY: b,
        isEllipse: Math.abs(a - b) > 0.01,
        area,
        perimeter: 2 * Math.PI * mean,
        measurement: measurementFor({ type: 'circle', showAs: shape.showAs, radiusX: a, radiusY: b, area }),
      };
    }
    case 'polygon': {
      if (!live.points || live.points.length === 0) return { ...shape, updatedAt: now };
      const points = live.points;
      const perimeter = calculatePerimeter(points, true) / sf;
      const area = calculateArea(points) / (sf * sf);
      const measurement = measurementFor({ type: 'polygon', showAs: shape.showAs, area, perimeter });
      return { ...shape, updatedAt: now, points, perimeter, area, measurement };
    }
    case 'freehand': {
      if (!live.points || live.points.length <= 1) return { ...shape, updatedAt: now };
      const perimeter = calculatePerimeter(live.points, false) / sf;
      return { ...shape, updatedAt: now, points: live.points, path: live.path!, perimeter, measurement: perimeter };
    }
    default:
      return shape;
  }
}

/**
 * After a finished user transform of one drawing or of a multiple selection:
 * every record involved takes the geometry, sizes and values its drawing now
 * shows (at factor 1 without a calibration), so that no value contradicts the
 * stored geometry. On a calibrated page each is reported with `shapeUpdate`;
 * without a calibration the changed records reach the controller with the
 * history step that follows.
 */
export function syncShapeFromObject(ctx: CanvasContext, target: FabricObject): void {
  const members = target instanceof ActiveSelection ? target.getObjects() : [target];
  const now = Date.now();
  for (const obj of members) {
    const shape = shapeOf(obj);
    if (!shape) continue;
    // without a calibration the change is not reported, and the record keeps its time
    setData(obj, deriveRecord(shape, obj, ctx.scale(), ctx.calibration ? now : shape.updatedAt));
    if (ctx.calibration) ctx.emit('shapeUpdate', ctx.eventRecord(obj));
  }
}

/**
 * Gives every record whose stored geometry differs from its drawing's the
 * drawing's geometry (and a new `updatedAt`); returns how many changed.
 */
export function normalizeAllShapeData(ctx: CanvasContext): number {
  let count = 0;
  for (const o of ctx.shapeObjects()) {
    const shape = shapeOf(o)!;
    const live = readObjectGeometry(shape, o);
    if (geometryDiffCount(shape, live) > 0) {
      Object.assign(shape, live, { updatedAt: Date.now() });
      count += 1;
    }
  }
  return count;
}

/** Which records' stored geometry differs from their drawings'; it changes nothing. */
export function runGeometrySelfCheck(ctx: CanvasContext): SelfCheckResult {
  const details: string[] = [];
  let checked = 0;
  for (const o of ctx.shapeObjects()) {
    const shape = shapeOf(o)!;
    checked += 1;
    if (geometryDiffCount(shape, readObjectGeometry(shape, o)) > 0) details.push(`${shape.type}:${shape.id}`);
  }
  return { ok: details.length === 0, checked, mismatches: details.length, details };
}
