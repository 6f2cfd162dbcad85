import { describe, expect, test } from 'vitest';
import {
  buildCalibration,
  isShortCalibration,
  previewScaleText,
  previewUnitText,
  readDistance,
} from './calibrationDialog';

describe('readDistance', () => {
  test.each([
    ['5', 5],
    ['12.5abc', 12.5],
    [' 7.25 ', 7.25],
    ['.5', 0.5],
    ['1e3', 1000],
    ['1,5', 1.5],
    ['2,5 m', 2.5],
    [',5', 0.5],
    ['1,234.5', null],
    ['1.234,5', null],
    ['1.5.5', null],
    ['0', null],
    ['-3', null],
    ['abc', null],
    ['', null],
    ['1e400', null],
    ['Infinity', null],
  ])('%j → %s', (text, value) => {
    expect(readDistance(text)).toBe(value);
  });
});

describe('dialog texts', () => {
  test.each([
    [49.9, true],
    [49.96, true],
    [50, false],
    [0, true],
  ])('pixel distance %s is short: %s', (px, short) => {
    expect(isShortCalibration(px)).toBe(short);
  });

  test.each([
    [250, 10, 'm', '250.0 px = 10 m', '25.00 px'],
    [500, 5, 'm', '500.0 px = 5 m', '100.00 px'],
    [49.96, 12.5, 'ft', '50.0 px = 12.5 ft', '4.00 px'],
    [100, 3, 'cm', '100.0 px = 3 cm', '33.33 px'],
  ])('%s px for %s %s', (px, distance, unit, scaleRow, unitRow) => {
    expect(previewScaleText(px, distance, unit)).toBe(scaleRow);
    expect(previewUnitText(px, distance)).toBe(unitRow);
  });
});

test('buildCalibration keeps the key order and divides pixels by the distance', () => {
  const a = { x: 100, y: 200 };
  const record = buildCalibration(500, 5, 'm', a, { x: 400, y: 600 });
  expect(Object.keys(record)).toEqual(['pixelDistance', 'realDistance', 'unit', 'pointA', 'pointB', 'scaleFactor']);
  expect(record).toEqual({
    pixelDistance: 500,
    realDistance: 5,
    unit: 'm',
    pointA: { x: 100, y: 200 },
    pointB: { x: 400, y: 600 },
    scaleFactor: 100,
  });
  expect(record.pointA).not.toBe(a);
});
