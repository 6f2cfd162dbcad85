// Re-deriving a shape record from its drawing after the user moved, scaled or
// rotated that one drawing on a calibrated page.
import { Ellipse, type FabricObject } from 'fabric';
import { calculateArea, calculatePerimeter, distance, measurementFor, type Shape } from '../model';
import type { CanvasContext } from './context';
import { readObjectGeometry, setData, shapeOf } from './shapeObjects';

/**
 * The record of `obj` with its geometry, sizes and values as the drawing now
 * shows them at `sf` pixels per unit, and `updatedAt` = `now`.
 */
export function deriveRecord(shape: Shape, obj: FabricObject, sf: number, now: number): Shape {
  const live = readObjectGeometry(shape, obj);
  switch (shape.type) {
    case 'rectangle': {
      const width = (obj.width * obj.scaleX) / sf;
      const height = (obj.height * obj.scaleY) / sf;
      const area = width * height;
      const perimeter = 2 * (width + height);
      const sizes = { width, height, area, perimeter };
      return {
        ...shape,
        updatedAt: now,
        x: live.x ?? obj.left,
        y: live.y ?? obj.top,
        ...sizes,
        rotation: obj.angle || 0,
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
      const a = ((rx || 0) * obj.scaleX) / sf;
      const b = ((ry || 0) * obj.scaleY) / sf;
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

/** After a finished user transform: re-derive and report the record (calibrated pages only). */
export function syncShapeFromObject(ctx: CanvasContext, obj: FabricObject): void {
  const shape = shapeOf(obj);
  if (!shape || !ctx.calibration) return;
  const next = deriveRecord(shape, obj, ctx.calibration.scaleFactor, Date.now());
  setData(obj, next);
  ctx.emit('shapeUpdate', ctx.eventRecord(obj));
}
