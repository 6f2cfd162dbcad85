// Pure geometry on canvas points and shape records.
import type { CanvasPoint, Shape } from './types';
import { pointsToPath } from './path';

/** "shape_" + milliseconds + "_" + up to nine random base-36 digits. */
export function generateId(): string {
  // The fraction in base 36 reads "0.xxxx…" ("0" for zero): take the digits after the point.
  return `shape_${Date.now()}_${Math.random().toString(36).slice(2, 11)}`;
}

/** Straight-line distance; a missing coordinate gives NaN. */
export function distance(a: CanvasPoint, b: CanvasPoint): number {
  const dx = b.x - a.x;
  const dy = b.y - a.y;
  return Math.sqrt(dx * dx + dy * dy);
}

/**
 * Shoelace area in pixels² (vertex order does not matter; a self-intersecting
 * outline gives the net area of its loops). Fewer than three points give 0.
 */
export function calculateArea(points: readonly CanvasPoint[]): number {
  const n = points.length;
  if (n < 3) return 0;
  let sum = 0;
  for (let i = 0; i < n; i++) {
    const p = points[i]!;
    const q = points[(i + 1) % n]!;
    sum += p.x * q.y;
    sum -= q.x * p.y;
  }
  return Math.abs(sum) / 2;
}

/**
 * Length of the outline through `points`; when `closed` and there are more than
 * two points the edge back to the first is included.
 */
export function calculatePerimeter(points: readonly CanvasPoint[], closed = true): number {
  let total = 0;
  for (let i = 0; i + 1 < points.length; i++) total += distance(points[i]!, points[i + 1]!);
  if (closed && points.length > 2) total += distance(points[points.length - 1]!, points[0]!);
  return total;
}

/**
 * Thins a freehand trace in one forward pass: an inner point is kept when it lies
 * farther than `tolerance` from the line through the last kept point and the next
 * input point, and every tenth index is kept regardless. First and last points
 * always stay. Lists of two points or fewer come back as the same list.
 */
export function simplifyPath(points: CanvasPoint[], tolerance = 2): CanvasPoint[] {
  if (points.length <= 2) return points;
  const kept: CanvasPoint[] = [points[0]!];
  for (let i = 1; i < points.length - 1; i++) {
    const a = kept[kept.length - 1]!;
    const p = points[i]!;
    const b = points[i + 1]!;
    // When a and b coincide this is 0 / 0 = NaN, which is never above the tolerance.
    const offLine = Math.abs((b.x - a.x) * (a.y - p.y) - (a.x - p.x) * (b.y - a.y)) / distance(a, b);
    if (offLine > tolerance || i % 10 === 0) kept.push(p);
  }
  kept.push(points[points.length - 1]!);
  return kept;
}

/** Distance that treats a missing point as infinitely far away. */
export function pointDistance(a: CanvasPoint | null | undefined, b: CanvasPoint | null | undefined): number {
  return a == null || b == null ? Infinity : distance(a, b);
}

/** The geometry fields read back from a shape's drawing object. */
export interface LiveGeometry {
  start?: CanvasPoint;
  end?: CanvasPoint;
  x?: number;
  y?: number;
  center?: CanvasPoint;
  points?: CanvasPoint[];
}

/** How far (canvas pixels) a stored key point may lie from its drawing. */
export const GEOMETRY_TOLERANCE = 0.75;

/** A record as read from anywhere: any geometry field may be missing. */
type LooseRecord = { type?: unknown } & LiveGeometry;

function differs(a: CanvasPoint | undefined, b: CanvasPoint | undefined): number {
  // NaN (a coordinate that is not a number) fails the comparison and does not count.
  return pointDistance(a, b) > GEOMETRY_TOLERANCE ? 1 : 0;
}

/**
 * Number of key points of `stored` that lie more than 0.75 px from `live`:
 * line ends, the rectangle's corner coordinates, the circle's centre, and for
 * polygon and freehand the point count plus the first and last points.
 */
export function geometryDiffCount(stored: Shape, live: LiveGeometry): number {
  const s = stored as LooseRecord;
  switch (s.type) {
    case 'line':
      return differs(s.start, live.start) + differs(s.end, live.end);
    case 'rectangle': {
      const dx = Math.abs((s.x ?? 0) - (live.x ?? 0));
      const dy = Math.abs((s.y ?? 0) - (live.y ?? 0));
      return (dx > GEOMETRY_TOLERANCE ? 1 : 0) + (dy > GEOMETRY_TOLERANCE ? 1 : 0);
    }
    case 'circle':
      return differs(s.center, live.center);
    case 'polygon':
    case 'freehand': {
      const a = s.points ?? [];
      const b = live.points ?? [];
      let count = a.length !== b.length ? 1 : 0;
      if (a.length > 0 && b.length > 0) {
        count += differs(a[0], b[0]) + differs(a[a.length - 1], b[b.length - 1]);
      }
      return count;
    }
    default:
      return 0;
  }
}

/**
 * A new list in which every canvas position is scaled by `ratio` about the old
 * centre and moved to the new one; sizes in real units stay as they are (the
 * caller scales the calibration by the same ratio). Input records are not changed.
 */
export function remapShapeCoords(
  shapes: readonly Shape[],
  ratio: number,
  oldCx: number,
  oldCy: number,
  newCx: number,
  newCy: number,
): Shape[] {
  const mx = (x: number) => (x - oldCx) * ratio + newCx;
  const my = (y: number) => (y - oldCy) * ratio + newCy;
  const mp = (p: CanvasPoint): CanvasPoint => ({ x: mx(p.x), y: my(p.y) });
  const mpOpt = <P extends CanvasPoint | undefined>(p: P): P => (p === undefined ? p : (mp(p) as P));

  return shapes.map((shape): Shape => {
    switch (shape.type) {
      case 'line':
        return { ...shape, start: mpOpt(shape.start), end: mpOpt(shape.end) };
      case 'rectangle':
        return { ...shape, x: mx(shape.x), y: my(shape.y) };
      case 'circle':
        return { ...shape, center: mpOpt(shape.center) };
      case 'polygon':
        return { ...shape, points: (shape.points ?? []).map(mp) };
      case 'freehand': {
        const points = (shape.points ?? []).map(mp);
        return { ...shape, points, path: points.length > 0 ? pointsToPath(points) : shape.path };
      }
      default:
        return { ...(shape as Shape) };
    }
  });
}
