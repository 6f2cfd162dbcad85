import { describe, expect, test } from 'vitest';
import { formatArea, formatDecimal, formatMeasurement } from './index';

describe('formatMeasurement', () => {
  test.each<[number | null | undefined, string | undefined, string]>([
    [1234.5, 'm', '1.23 km'],
    [1000, 'm', '1.00 km'],
    [12.5, 'm', '12.50 m'],
    [0.5, 'm', '50.0 cm'],
    [0.01, 'm', '1.0 cm'],
    [0.00999, 'm', '10.0 mm'],
    [0, 'm', '0.0 mm'],
    [-2, 'm', '-2000.0 mm'],
    [0.5, 'km', '500.00 m'],
    [250, 'cm', '2.50 m'],
    [0.5, 'cm', '5.0 mm'],
    [25, 'mm', '2.5 cm'],
    [10560, 'ft', '2.00 mi'],
    [0.5, 'feet', '6.0 in'],
    [24, 'in', '2.00 ft'],
    [0.125, 'in', '0.13 in'],
    [0.5, 'yd', '1.50 ft'],
    [3, 'meters', '3.00 meters'],
    [null, 'm', '-'],
    [undefined, 'm', '-'],
    [NaN, 'm', '-'],
    [NaN, 'ft', '-'],
  ])('(%d, %s) → "%s"', (value, unit, text) => {
    expect(formatMeasurement(value, unit)).toBe(text);
  });

  // The switch tests the raw value; rounding may then show the next unit's threshold.
  test.each<[number, string, string]>([
    [999.999, 'm', '1000.00 m'],
    [1, 'm', '1.00 m'],
    [0.999999, 'm', '100.0 cm'],
    [0.0099999, 'm', '10.0 mm'],
    [1, 'km', '1.00 km'],
    [0.999999, 'km', '1000.00 m'],
    [100, 'cm', '1.00 m'],
    [99.99, 'cm', '100.0 cm'],
    [1, 'cm', '1.0 cm'],
    [1000, 'mm', '1.00 m'],
    [10, 'mm', '1.0 cm'],
    [9.99, 'mm', '10.0 mm'],
    [5280, 'ft', '1.00 mi'],
    [5279.99, 'feet', '5279.99 ft'],
    [1, 'ft', '1.00 ft'],
    [12, 'in', '1.00 ft'],
    [11.999, 'in', '12.00 in'],
    [1760, 'yd', '1.00 mi'],
    [1, 'yd', '1.00 yd'],
  ])('threshold (%d, %s) → "%s"', (value, unit, text) => {
    expect(formatMeasurement(value, unit)).toBe(text);
  });

  test.each<[number, string, string]>([
    [2.675, 'in', '2.67 in'], // stored just below 2.675
    [1.005, 'in', '1.00 in'], // stored just below 1.005
    [1.125, 'in', '1.13 in'], // exact half
    [0.375, 'ft', '4.5 in'],
    [0.00105, 'm', '1.1 mm'], // 0.00105 × 1000 = 1.05 in binary, just above
    [0.0125, 'cm', '0.1 mm'], // 0.125 (exact) × 10 → 0.125 → 0.1, not a half at 1 decimal
    [-0.00001, 'm', '-0.0 mm'],
    [-0.04, 'mm', '-0.0 mm'],
    [-0.05, 'mm', '-0.1 mm'], // -0.05 is stored just beyond -0.05
    [-0.25, 'mm', '-0.3 mm'], // exact half goes away from zero
    [-0, 'm', '0.0 mm'],
    [-0, 'meters', '0.00 meters'],
    [-5, 'ft', '-60.0 in'],
    [-1, 'km', '-1000.00 m'],
    [-1, 'yd', '-3.00 ft'],
    [-3, 'cm', '-30.0 mm'],
    [-3, 'in', '-3.00 in'],
    [-3, 'pace', '-3.00 pace'],
  ])('rounding and sign (%d, %s) → "%s"', (value, unit, text) => {
    expect(formatMeasurement(value, unit)).toBe(text);
  });

  test.each<[number, string, string]>([
    [1e21, 'meters', '1000000000000000000000.00 meters'],
    [1e24, 'm', '1000000000000000000000.00 km'],
    [2 ** 80, 'meters', '1208925819614629174706176.00 meters'],
    [5e-324, 'meters', '0.00 meters'],
    [-5e-324, 'meters', '-0.00 meters'],
  ])('plain notation at extreme magnitudes (%d, %s) → "%s"', (value, unit, text) => {
    expect(formatMeasurement(value, unit)).toBe(text);
  });

  test.each([
    [12.5, '12.50 m'],
    [0.5, '50.0 cm'],
  ])('a missing unit counts as "m": %d → "%s"', (value, text) => {
    expect(formatMeasurement(value, undefined)).toBe(text);
    expect(formatMeasurement(value, null)).toBe(text);
  });

  test.each([Infinity, -Infinity])('a value that is not finite (%d) gives "-"', (value) => {
    expect(formatMeasurement(value, 'm')).toBe('-');
  });
});

// A small deterministic generator, so failures reproduce.
function* doubles(count: number, seed: number): Generator<number> {
  let s = seed >>> 0;
  const next = () => (s = (Math.imul(s, 1664525) + 1013904223) >>> 0) / 2 ** 32;
  for (let i = 0; i < count; i++) {
    const magnitude = 10 ** Math.floor(next() * 26 - 6); // 1e-6 .. 1e19
    const sign = next() < 0.3 ? -1 : 1;
    yield sign * next() * magnitude;
  }
}

describe('formatDecimal', () => {
  test.each([
    [0.125, 2, '0.13'],
    [2.675, 2, '2.67'],
    [0.25, 1, '0.3'],
    [-0.25, 1, '-0.3'],
    [0.35, 1, '0.3'], // stored below 0.35
    [0.45, 1, '0.5'], // stored above 0.45
    [2.5, 0, '3'],
    [-2.5, 0, '-3'],
    [0.5, 0, '1'],
    [1.45, 1, '1.4'],
    [8.345, 2, '8.35'], // stored above 8.345
    [0.00015, 4, '0.0001'], // stored below the half
    [1e-7, 4, '0.0000'],
    [-1e-7, 4, '-0.0000'],
    [2.00005, 4, '2.0000'], // stored below the half
    [0.99995, 4, '1.0000'], // stored above the half, carries into the integer part
    [1e21, 2, '1000000000000000000000.00'],
    [1.7976931348623157e308, 0, BigInt(1.7976931348623157e308).toString()],
    [123456789.125, 2, '123456789.13'],
  ])('(%d, %d) → "%s"', (value, decimals, text) => {
    expect(formatDecimal(value, decimals)).toBe(text);
  });

  // Below 1e21 the engine's toFixed rounds the exact binary value with halves
  // upwards in magnitude (and writes "-0.0" for small negatives), which is the
  // rule wanted here; it serves as an independent reference.
  test.each([0, 1, 2, 3, 4])('agrees with toFixed below 1e21 at %d decimals', (decimals) => {
    for (const v of doubles(4000, 17 + decimals)) {
      expect(formatDecimal(v, decimals), String(v)).toBe(v.toFixed(decimals));
    }
  });

  test.each([0, 1, 2, 3])('agrees with toFixed on exact halves at %d decimals', (decimals) => {
    // k / 2^(decimals+1) includes every value exactly halfway between two results.
    const step = 2 ** -(decimals + 1);
    for (let k = -400; k <= 400; k++) {
      const v = k * step;
      expect(formatDecimal(v, decimals), String(v)).toBe(v.toFixed(decimals));
    }
  });

  test('from 1e21 up gives the exact integer digits', () => {
    for (const v of [1e21, 2 ** 75 + 2 ** 30, 9.87654321e25, -3.3e40]) {
      expect(formatDecimal(v, 2)).toBe(`${BigInt(v).toString()}.00`);
    }
  });
});

describe('formatArea', () => {
  test.each<[number | null | undefined, string | undefined, string]>([
    [12.5, 'm', '12.50 m²'],
    [3, undefined, '3.00 m²'],
    [2.675, 'ft', '2.67 ft²'],
    [0.125, 'cm', '0.13 cm²'],
    [15000, 'mm', '15000.00 mm²'], // never switched to another unit
    [1e22, 'cm', '10000000000000000000000.00 cm²'],
    [null, 'm', '-'],
    [undefined, 'm', '-'],
    [NaN, 'm', '-'],
  ])('(%d, %s) → "%s"', (value, unit, text) => {
    expect(formatArea(value, unit)).toBe(text);
  });
});
