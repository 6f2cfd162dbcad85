// Text forms of measured values, and the rounding of whole-number readouts.
import { DEFAULT_UNIT } from './units';

const F64 = new DataView(new ArrayBuffer(8));

/**
 * `value` with exactly `decimals` digits after the point, rounded from its exact
 * binary value with halves away from zero (0.125 → "0.13", while 2.675, stored
 * just below, → "2.67"). Plain decimal notation at every magnitude, "." as the
 * point, no grouping. A negative value keeps its sign even when every digit
 * rounds to zero ("-0.0"); negative zero has none. `value` must be finite and
 * `decimals` a whole number ≥ 0.
 */
export function formatDecimal(value: number, decimals: number): string {
  // value = (-1)^sign × mantissa × 2^exponent, exactly.
  F64.setFloat64(0, value);
  const bits = F64.getBigUint64(0);
  const negative = bits >> 63n === 1n && value !== 0;
  const biased = Number((bits >> 52n) & 0x7ffn);
  const fraction = bits & 0xfffffffffffffn;
  const mantissa = biased === 0 ? fraction : fraction | (1n << 52n);
  const exponent = (biased === 0 ? 1 : biased) - 1075;

  // scaled = round(|value| × 10^decimals), halves away from zero.
  const numerator = mantissa * 10n ** BigInt(decimals);
  let scaled: bigint;
  if (exponent >= 0) {
    scaled = numerator << BigInt(exponent);
  } else {
    const shift = BigInt(-exponent);
    scaled = numerator >> shift;
    const remainder = numerator - (scaled << shift);
    if (remainder << 1n >= 1n << shift) scaled += 1n;
  }

  const digits = scaled.toString().padStart(decimals + 1, '0');
  const whole = digits.slice(0, digits.length - decimals);
  const text = decimals > 0 ? `${whole}.${digits.slice(digits.length - decimals)}` : whole;
  return negative ? `-${text}` : text;
}

function isPresentNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value);
}

/**
 * The text of a length, switched to a larger or smaller unit by size
 * (1234.5 m → "1.23 km", 0.5 m → "50.0 cm"). A missing value, or one that is
 * not a finite number, gives "-". A missing unit counts as "m"; a unit without
 * a row of its own is written after two decimals as it is ("3.00 meters").
 * Negative values fail every size test and take the last row of their unit.
 */
export function formatMeasurement(value: number | null | undefined, unit?: string | null): string {
  if (!isPresentNumber(value)) return '-';
  const v = value;
  const text = (n: number, decimals: number, suffix: string) => `${formatDecimal(n, decimals)} ${suffix}`;
  switch (unit ?? DEFAULT_UNIT) {
    case 'm':
      if (v >= 1000) return text(v / 1000, 2, 'km');
      if (v >= 1) return text(v, 2, 'm');
      if (v >= 0.01) return text(v * 100, 1, 'cm');
      return text(v * 1000, 1, 'mm');
    case 'km':
      if (v >= 1) return text(v, 2, 'km');
      return text(v * 1000, 2, 'm');
    case 'cm':
      if (v >= 100) return text(v / 100, 2, 'm');
      if (v >= 1) return text(v, 1, 'cm');
      return text(v * 10, 1, 'mm');
    case 'mm':
      if (v >= 1000) return text(v / 1000, 2, 'm');
      if (v >= 10) return text(v / 10, 1, 'cm');
      return text(v, 1, 'mm');
    case 'ft':
    case 'feet':
      if (v >= 5280) return text(v / 5280, 2, 'mi');
      if (v >= 1) return text(v, 2, 'ft');
      return text(v * 12, 1, 'in');
    case 'in':
      if (v >= 12) return text(v / 12, 2, 'ft');
      return text(v, 2, 'in');
    case 'yd':
      if (v >= 1760) return text(v / 1760, 2, 'mi');
      if (v >= 1) return text(v, 2, 'yd');
      return text(v * 3, 2, 'ft');
    default:
      return text(v, 2, unit ?? DEFAULT_UNIT);
  }
}

/**
 * The text of an area: two decimals and the shape's own unit squared, never
 * switched to another unit ("12.50 m²"). A missing unit counts as "m"; a
 * missing or non-finite value gives "-".
 */
export function formatArea(value: number | null | undefined, unit?: string | null): string {
  if (!isPresentNumber(value)) return '-';
  return `${formatDecimal(value, 2)} ${unit ?? DEFAULT_UNIT}²`;
}

/** Rounds halves upwards (towards positive infinity). */
export function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}
