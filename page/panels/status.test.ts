import { describe, expect, test } from 'vitest';
import type { LayerShape } from './layers';
import { formatRecent, measurementParts, measurementText, scaleText } from './status';

describe('scaleText', () => {
  test.each([
    [null, 'Not calibrated'],
    [undefined, 'Not calibrated'],
    [{ unit: 'm', scaleFactor: 45.26 }, '1 m = 45.3 px'],
    [{ unit: 'ft', scaleFactor: 12.04 }, '1 ft = 12.0 px'],
    [{ unit: 'm', scaleFactor: 100 }, '1 m = 100.0 px'],
  ])('%j → %j', (calibration, text) => {
    expect(scaleText(calibration)).toBe(text);
  });
});

describe('measurementText', () => {
  const rect = (fields: Partial<LayerShape>): LayerShape => ({ id: 'r', type: 'rectangle', ...fields });
  test.each([
    [null, ''],
    [rect({ area: 12.5, unit: 'm' }), 'Area: 12.50 m²'],
    [rect({ area: 250, unit: 'ft' }), 'Area: 250.00 ft²'],
    [rect({ area: 3, measurement: 7, showAs: 'perimeter' }), 'Area: 3.00 m²'],
    [rect({ type: 'line', length: 0.5, unit: 'm' }), 'Len: 50.0 cm'],
    [rect({ type: 'line', length: 2.5 }), 'Len: 2.50 m'],
    [rect({ area: 12.5, unit: '' }), 'Area: 12.50 ²'],
    [rect({ type: 'freehand', measurement: 2.5, unit: 'm' }), '2.50 m'],
    [rect({ area: 0, measurement: 0 }), 'rectangle'],
  ] as [LayerShape | null, string][])('%j → %j', (shape, text) => {
    expect(measurementText(shape)).toBe(text);
  });
});

describe('measurementParts', () => {
  test('the caption apart from the value and unit, which the bar never cuts', () => {
    const shape = (fields: Partial<LayerShape>): LayerShape => ({ id: 's', type: 'rectangle', ...fields });
    expect(measurementParts(shape({ area: 2876.89 }))).toEqual({ caption: 'Area: ', value: '2876.89 m²' });
    expect(measurementParts(shape({ type: 'line', length: 1234 }))).toEqual({ caption: 'Len: ', value: '1.23 km' });
    expect(measurementParts(shape({ type: 'freehand', measurement: 2.5 }))).toEqual({ caption: '', value: '2.50 m' });
    expect(measurementParts(null)).toEqual({ caption: '', value: '' });
  });
});

describe('formatRecent', () => {
  test.each([
    ['C:\\Users\\ana\\plans\\plan.kestrovane', 'plan.kestrovane'],
    ['/home/ana/show/hall.kestrovane', 'hall.kestrovane'],
    ['C:\\mixed/dir\\x.kestrovane', 'x.kestrovane'],
    ['plain.kestrovane', 'plain.kestrovane'],
    ['/ends/with/', ''],
  ])('%j → %j', (path, name) => {
    expect(formatRecent(path)).toBe(name);
  });
});
