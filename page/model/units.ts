// Length units: the codes offered to the user, metres per unit, and conversion.
import type { UnitCode } from './types';

/** The unit of a shape or calibration that has none. */
export const DEFAULT_UNIT = 'm';

/**
 * The unit a record's values are in: its own `unit`, or "m" when it has none
 * (absent or null). Any text it holds is the unit as stored, the empty text
 * included: the project file keeps it as it is, conversion counts it as one
 * metre (`unitFactor`), and the readouts and documents write it unchanged.
 */
export function unitOf(record: { unit?: string | null }): string {
  return record.unit ?? DEFAULT_UNIT;
}

/** The unit codes, in the order in which every unit picker offers them. */
export const UNIT_CODES: readonly UnitCode[] = ['mm', 'cm', 'm', 'km', 'in', 'ft', 'yd'];

/**
 * Metres per unit. The long forms "meters" and "feet" occur in project settings;
 * they convert but are never offered.
 */
export const UNIT_FACTORS: Readonly<Record<string, number>> = Object.freeze({
  mm: 0.001,
  cm: 0.01,
  m: 1,
  km: 1000,
  in: 0.0254,
  ft: 0.3048,
  yd: 0.9144,
  meters: 1,
  feet: 0.3048,
});

/**
 * Metres per one `unit`; any text not in the table (and a missing unit) counts
 * as one metre. Own keys only, so names like "constructor" are not mistaken for units.
 */
export function unitFactor(unit: string | null | undefined): number {
  return typeof unit === 'string' && Object.hasOwn(UNIT_FACTORS, unit) ? UNIT_FACTORS[unit]! : 1;
}

/** A length in `from` expressed in `to`. */
export function convertUnit(value: number, from: string | null | undefined, to: string | null | undefined): number {
  return (value * unitFactor(from)) / unitFactor(to);
}

/** An area in `from`² expressed in `to`²: the square of the length factor. */
export function convertArea(area: number, from: string | null | undefined, to: string | null | undefined): number {
  const factor = convertUnit(1, from, to);
  return area * factor * factor;
}
