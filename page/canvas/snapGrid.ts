// A grid of square cells over the canvas plane that says which objects have a
// point near a given point, so that the snap search looks at the few objects
// under the pointer instead of at every object. It only narrows the search: the
// points it holds may lag behind the objects by less than `GRID_SLACK`, and the
// caller measures the objects it returns afresh.
import type { CanvasPoint } from '../model';

/** Cell side in canvas pixels: about the snap diameter at zoom 1. */
const CELL = 32;
/**
 * How far a held point may be from the object's real one and still be found:
 * re-decomposing a transform (an object leaving a multiple selection) moves
 * its points by rounding errors, without any event saying so.
 */
export const GRID_SLACK = 0.5;
/** Beyond this many cells a query walks the occupied cells instead. */
const MAX_WALK = 256;
/** Cell numbers stay exact integers well below 2^53. */
const MAX_CELL = 2 ** 40;

interface Held {
  points: CanvasPoint[];
  cells: number[];
}

const cellOf = (v: number) => Math.floor(v / CELL);
const keyOf = (cx: number, cy: number) => cx * 4_194_304 + cy;

export class SnapGrid<T> {
  private readonly held = new Map<T, Held>();
  private readonly cells = new Map<number, T[]>();
  /** objects whose points could not be placed in a cell (huge coordinates) */
  private readonly outside = new Set<T>();
  /** the objects one `near` has looked at, emptied when it returns */
  private readonly seen = new Set<T>();

  get size(): number {
    return this.held.size;
  }

  has(obj: T): boolean {
    return this.held.has(obj);
  }

  /** Holds `points` for `obj`, in place of what it held before. */
  set(obj: T, points: readonly CanvasPoint[]): void {
    this.delete(obj);
    const cells: number[] = [];
    let outside = false;
    for (const p of points) {
      // a point that is not a number can never be the nearest one
      if (!Number.isFinite(p.x) || !Number.isFinite(p.y)) continue;
      const cx = cellOf(p.x);
      const cy = cellOf(p.y);
      if (Math.abs(cx) > MAX_CELL || Math.abs(cy) > MAX_CELL) {
        outside = true;
        continue;
      }
      const key = keyOf(cx, cy);
      if (cells.includes(key)) continue;
      cells.push(key);
      const list = this.cells.get(key);
      if (list) list.push(obj);
      else this.cells.set(key, [obj]);
    }
    if (outside) this.outside.add(obj);
    this.held.set(obj, { points: points.map((p) => ({ x: p.x, y: p.y })), cells });
  }

  delete(obj: T): void {
    const held = this.held.get(obj);
    if (!held) return;
    for (const key of held.cells) {
      const list = this.cells.get(key)!;
      if (list.length === 1) this.cells.delete(key);
      else list.splice(list.indexOf(obj), 1);
    }
    this.outside.delete(obj);
    this.held.delete(obj);
  }

  clear(): void {
    this.held.clear();
    this.cells.clear();
    this.outside.clear();
  }

  /**
   * Every object holding a point closer to `p` than `radius` + `GRID_SLACK`,
   * each once, in no particular order.
   */
  near(p: CanvasPoint, radius: number): T[] {
    const reach = radius + GRID_SLACK;
    // asked at every pointer move: one list and the set of objects already seen, no closures
    const found: T[] = [];
    const seen = this.seen;
    seen.clear();
    const x0 = cellOf(p.x - reach);
    const x1 = cellOf(p.x + reach);
    const y0 = cellOf(p.y - reach);
    const y1 = cellOf(p.y + reach);
    const span = (x1 - x0 + 1) * (y1 - y0 + 1);
    const walkable = Math.max(Math.abs(x0), Math.abs(x1), Math.abs(y0), Math.abs(y1)) <= MAX_CELL;
    if (walkable && span <= MAX_WALK) {
      for (let cx = x0; cx <= x1; cx++)
        for (let cy = y0; cy <= y1; cy++) {
          const list = this.cells.get(keyOf(cx, cy));
          if (list) for (const obj of list) this.consider(obj, p, reach, found);
        }
    } else {
      // a wide reach (far zoomed out) or a point far off: every held object
      for (const obj of this.held.keys()) this.consider(obj, p, reach, found);
    }
    for (const obj of this.outside) this.consider(obj, p, reach, found);
    seen.clear();
    return found;
  }

  /** Adds `obj` to `found` once if it holds a point within `reach` of `p` on both axes. */
  private consider(obj: T, p: CanvasPoint, reach: number, found: T[]): void {
    if (this.seen.has(obj)) return;
    this.seen.add(obj);
    for (const q of this.held.get(obj)!.points)
      if (Math.abs(q.x - p.x) < reach && Math.abs(q.y - p.y) < reach) {
        found.push(obj);
        return;
      }
  }
}
