// The rules both measurement documents, the PDF report and the CSV list,
// share for reading a shape record's values.
import type { Shape } from '../model';

/** Types whose table row shows the area. */
const AREA_TYPES = new Set(['rectangle', 'circle', 'polygon']);

/** Missing (absent or null) or the number zero: the writers then fall back or leave the value out. */
export function isBlank(value: unknown): boolean {
  return value === undefined || value === null || value === 0;
}

/** The field a line's value comes from first, before its `measurement`. */
export function lineValue(shape: Shape): unknown {
  const { length, measurement } = shape as { length?: unknown; measurement?: unknown };
  return !isBlank(length) ? length : measurement;
}

export function isAreaType(shape: Shape): boolean {
  return AREA_TYPES.has(shape.type);
}
