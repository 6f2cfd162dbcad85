import { describe, expect, test } from 'vitest';
import { UNIT_CODES, UNIT_FACTORS, convertArea, convertUnit, unitOf } from './index';

describe('unit table', () => {
  test('codes are offered in the fixed order, without the long forms', () => {
    expect([...UNIT_CODES]).toEqual(['mm', 'cm', 'm', 'km', 'in', 'ft', 'yd']);
  });

  test.each([
    ['mm', 0.001],
    ['cm', 0.01],
    ['m', 1],
    ['km', 1000],
    ['in', 0.0254],
    ['ft', 0.3048],
    ['yd', 0.9144],
    ['meters', 1],
    ['feet', 0.3048],
  ])('%s is %d metres', (code, metres) => {
    expect(UNIT_FACTORS[code]).toBe(metres);
  });
});

describe('convertUnit', () => {
  test.each([
    [1, 'ft', 'm', 0.3048],
    [1, 'm', 'in', 1 / 0.0254],
    [5, 'feet', 'ft', 5],
    [3, 'meters', 'm', 3],
    [2, 'furlong', 'm', 2],
    [2, 'm', 'furlong', 2],
    [7, undefined, 'm', 7],
    [7, null, 'cm', 700],
    // Names inherited by every object are not units either.
    [2, 'constructor', 'm', 2],
    [2, 'toString', 'm', 2],
    [2, '__proto__', 'm', 2],
    [2, 'hasOwnProperty', 'mm', 2000],
    [1500, 'mm', 'km', 0.0015],
    [0, 'yd', 'mm', 0],
    [-3, 'm', 'cm', -300],
  ])('%d %s in %s is %d', (value, from, to, expected) => {
    expect(convertUnit(value, from, to)).toBeCloseTo(expected, 12);
  });

  test('results that the table gives exactly are exact, not just close', () => {
    expect(convertUnit(1, 'ft', 'm')).toBe(0.3048);
    expect(convertUnit(1, 'm', 'in')).toBe(1 / 0.0254);
  });

  test.each(UNIT_CODES.flatMap((a) => UNIT_CODES.map((b) => [a, b])))('%s → %s → back keeps the value', (a, b) => {
    expect(convertUnit(convertUnit(12.345, a, b), b, a)).toBeCloseTo(12.345, 9);
  });
});

describe('convertArea', () => {
  test.each([
    [1, 'm', 'cm', 10000],
    [1, 'ft', 'in', 144],
    [1, 'yd', 'ft', 9],
    [2_000_000, 'm', 'km', 2],
    [4, 'unknown', 'm', 4],
    [4, undefined, 'mm', 4_000_000],
  ])('%d %s² in %s² is %d', (area, from, to, expected) => {
    expect(convertArea(area, from, to)).toBeCloseTo(expected, 9);
  });

  test('uses the square of the length factor', () => {
    expect(convertArea(1, 'm', 'cm')).toBe(convertUnit(1, 'm', 'cm') ** 2);
  });
});

describe('unitOf', () => {
  // A project file keeps a shape's unit as it was written; only a record with
  // no unit at all (absent, or null in the JSON text) takes the default.
  test.each([
    [{}, 'm'],
    [{ unit: undefined }, 'm'],
    [{ unit: null }, 'm'],
    [{ unit: 'ft' }, 'ft'],
    [{ unit: 'meters' }, 'meters'],
    [{ unit: 'furlong' }, 'furlong'],
    [{ unit: '' }, ''],
  ])('%j has the unit %j', (record, unit) => {
    expect(unitOf(record)).toBe(unit);
  });
});
