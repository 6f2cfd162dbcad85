import { describe, expect, test } from 'vitest';
import { measurementFor, type CircleShape, type FreehandShape, type PolygonShape, type RectangleShape } from './index';

const base = {
  id: 'shape_1_a',
  label: '',
  fillColor: 'transparent',
  strokeColor: '#FFB020',
  strokeWidth: 2,
  createdAt: 1,
  updatedAt: 1,
  measurement: -1,
};

const circle = (showAs?: string): CircleShape => ({
  ...base,
  type: 'circle',
  center: { x: 0, y: 0 },
  radiusX: 2,
  radiusY: 4,
  isEllipse: true,
  area: Math.PI * 2 * 4,
  perimeter: 0,
  ...(showAs === undefined ? {} : { showAs }),
});
const rectangle = (showAs?: string): RectangleShape => ({
  ...base,
  type: 'rectangle',
  x: 0,
  y: 0,
  width: 3,
  height: 5,
  rotation: 0,
  area: 15,
  perimeter: 16,
  ...(showAs === undefined ? {} : { showAs }),
});
const polygon = (showAs?: string): PolygonShape => ({
  ...base,
  type: 'polygon',
  points: [],
  closed: true,
  area: 42,
  perimeter: 27,
  ...(showAs === undefined ? {} : { showAs }),
});

describe('measurementFor', () => {
  test.each([
    ['radius', 3],
    ['diameter', 6],
    ['circumference', 6 * Math.PI],
    ['area', 8 * Math.PI],
    [undefined, 8 * Math.PI],
    ['perimeter', 8 * Math.PI],
    ['RADIUS', 8 * Math.PI],
  ])('circle with radii 2 and 4, showAs %s → %d', (showAs, expected) => {
    expect(measurementFor(circle(showAs))).toBeCloseTo(expected, 12);
  });

  test.each([
    ['area', 15],
    [undefined, 15],
    ['perimeter', 16],
    ['width', 3],
    ['height', 5],
    ['diagonal', 15],
    ['', 15],
  ])('rectangle 3 × 5, showAs %s → %d', (showAs, expected) => {
    expect(measurementFor(rectangle(showAs))).toBe(expected);
  });

  test.each([
    ['area', 42],
    [undefined, 42],
    ['perimeter', 27],
    ['width', 42],
  ])('polygon, showAs %s → %d', (showAs, expected) => {
    expect(measurementFor(polygon(showAs))).toBe(expected);
  });

  test('a line holds its length whatever showAs says', () => {
    expect(
      measurementFor({
        ...base,
        type: 'line',
        start: { x: 0, y: 0 },
        end: { x: 1, y: 0 },
        length: 7.5,
        showAs: 'area',
      }),
    ).toBe(7.5);
  });

  test.each([
    ['drawn (no perimeter yet)', {}, 9.25],
    ['re-derived', { perimeter: 11.5 }, 11.5],
  ])('a freehand shape %s holds its path length', (_name, extra, expected) => {
    const shape: FreehandShape = { ...base, type: 'freehand', points: [], path: '', measurement: 9.25, ...extra };
    expect(measurementFor(shape)).toBe(expected);
  });

  test('a record of another type keeps its measurement', () => {
    const odd = { ...base, type: 'arrow', measurement: 4 } as unknown as CircleShape;
    expect(measurementFor(odd)).toBe(4);
  });
});
