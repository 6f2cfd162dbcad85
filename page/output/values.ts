// The rules both measurement documents share for reading a shape record, and
// the bytes of a picture given as a data URL.
import type { Shape } from '../model';
import { base64ToBytes } from '../files/base64';

/** Types whose table row shows the area. */
const AREA_TYPES = new Set(['rectangle', 'circle', 'polygon']);

export const unitOf = (shape: Shape): string => shape.unit ?? 'm';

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

/** The bytes of a picture's data URL (the base64 part, decoded). */
export function pictureBytes(dataUrl: string): Uint8Array {
  return base64ToBytes(dataUrl.slice(dataUrl.indexOf(',') + 1));
}
