import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  calculateArea,
  calculatePerimeter,
  distance,
  generateId,
  geometryDiffCount,
  pathToPoints,
  pointDistance,
  remapShapeCoords,
  simplifyPath,
  type CanvasPoint,
  type LiveGeometry,
  type Shape,
} from './index';

const pts = (...xy: [number, number][]): CanvasPoint[] => xy.map(([x, y]) => ({ x, y }));

const common = {
  label: '',
  fillColor: 'transparent',
  strokeColor: '#FFB020',
  strokeWidth: 2,
  unit: 'm',
  createdAt: 1,
  updatedAt: 1,
  measurement: 1,
};

describe('generateId', () => {
  afterEach(() => vi.restoreAllMocks());

  test('is "shape_", the time in ms, "_", up to nine base-36 digits', () => {
    const before = Date.now();
    const id = generateId();
    const after = Date.now();
    const m = /^shape_(\d+)_([0-9a-z]{0,9})$/.exec(id);
    expect(m).not.toBeNull();
    expect(Number(m![1])).toBeGreaterThanOrEqual(before);
    expect(Number(m![1])).toBeLessThanOrEqual(after);
  });

  test.each([
    [0.5, 'i'], // 0.5 = 18/36
    [0, ''],
    [0.123456789, (0.123456789).toString(36).slice(2, 11)],
  ])('random fraction %d gives the part "%s"', (fraction, part) => {
    vi.spyOn(Math, 'random').mockReturnValue(fraction);
    vi.spyOn(Date, 'now').mockReturnValue(1700000000123);
    expect(generateId()).toBe(`shape_1700000000123_${part}`);
  });

  test('takes at most nine digits', () => {
    vi.spyOn(Math, 'random').mockReturnValue(0.987654321012345);
    expect(generateId().split('_')[2]).toHaveLength(9);
  });
});

describe('distance and pointDistance', () => {
  test.each([
    [pts([0, 0], [3, 4]), 5],
    [pts([-1, -1], [2, 3]), 5],
    [pts([7, 7], [7, 7]), 0],
  ])('%j → %d', ([a, b], d) => {
    expect(distance(a!, b!)).toBe(d);
    expect(pointDistance(a, b)).toBe(d);
  });

  test('a missing coordinate makes distance NaN', () => {
    expect(distance({ x: 0 } as CanvasPoint, { x: 3, y: 4 })).toBeNaN();
  });

  test.each([
    [undefined, { x: 0, y: 0 }],
    [{ x: 0, y: 0 }, undefined],
    [null, null],
  ])('pointDistance(%j, %j) is +∞', (a, b) => {
    expect(pointDistance(a, b)).toBe(Infinity);
  });
});

describe('calculateArea', () => {
  test.each([
    ['square', pts([0, 0], [10, 0], [10, 10], [0, 10]), 100],
    ['square, other winding', pts([0, 10], [10, 10], [10, 0], [0, 0]), 100],
    ['bow-tie with equal loops', pts([0, 0], [10, 10], [10, 0], [0, 10]), 0],
    ['two points', pts([0, 0], [10, 10]), 0],
    ['no points', [], 0],
    ['triangle off the origin', pts([-5, -5], [5, -5], [-5, 5]), 50],
    ['L shape', pts([0, 0], [4, 0], [4, 1], [1, 1], [1, 3], [0, 3]), 6],
  ])('%s → %d', (_name, points, area) => {
    expect(calculateArea(points)).toBe(area);
  });
});

describe('calculatePerimeter', () => {
  test.each([
    [pts([0, 0], [3, 0], [3, 4]), true, 12],
    [pts([0, 0], [3, 0], [3, 4]), false, 7],
    [pts([0, 0], [3, 4]), true, 5],
    [pts([0, 0], [3, 4]), false, 5],
    [pts([2, 2]), true, 0],
    [[], true, 0],
  ])('%j closed=%s → %d', (points, closed, expected) => {
    expect(calculatePerimeter(points, closed)).toBe(expected);
  });

  test('is closed by default', () => {
    expect(calculatePerimeter(pts([0, 0], [3, 0], [3, 4]))).toBe(12);
  });
});

describe('simplifyPath', () => {
  const line25 = pts(...Array.from({ length: 25 }, (_, i): [number, number] => [i, 0]));

  test.each([
    [
      'a corner survives, collinear points go',
      pts([0, 0], [1, 0], [2, 0], [3, 5], [4, 0]),
      2,
      pts([0, 0], [3, 5], [4, 0]),
    ],
    ['every tenth index is kept', line25, 2, pts([0, 0], [10, 0], [20, 0], [24, 0])],
    ['excursion between coinciding neighbours is dropped', pts([0, 0], [5, 5], [0, 0], [0, 0]), 2, pts([0, 0], [0, 0])],
    // (1,2) lies exactly 2 from the line (0,0)-(2,0): only strictly greater keeps it.
    ['a point exactly at the tolerance is dropped', pts([0, 0], [1, 2], [2, 0]), 2, pts([0, 0], [2, 0])],
    ['a point just beyond the tolerance is kept', pts([0, 0], [1, 2], [2, 0]), 1.999, pts([0, 0], [1, 2], [2, 0])],
    // The line runs from the last KEPT point to the NEXT INPUT point: (2,0) lies ~1.41 off
    // the line (0,0)-(4,4) but on the line (0,0)-(10,0) to the last point.
    [
      'the line goes to the next input point',
      pts([0, 0], [2, 0], [4, 4], [10, 0]),
      1.2,
      pts([0, 0], [2, 0], [4, 4], [10, 0]),
    ],
    // (2,0) is dropped, so (1,-2) is measured from (0,0): 1.52 off the line to (8,-3), dropped.
    // Measured from the dropped (2,0) instead it would be 2.24 off and kept.
    [
      'A is the last kept point, not the previous input point',
      pts([0, 0], [2, 0], [1, -2], [8, -3]),
      2,
      pts([0, 0], [8, -3]),
    ],
  ])('%s', (_name, input, tolerance, expected) => {
    expect(simplifyPath(input, tolerance)).toEqual(expected);
  });

  test('the default tolerance is 2', () => {
    expect(simplifyPath(pts([0, 0], [1, 2], [2, 0]))).toEqual(pts([0, 0], [2, 0]));
    expect(simplifyPath(pts([0, 0], [1, 2.01], [2, 0]))).toHaveLength(3);
  });

  test.each([[[]], [pts([1, 1])], [pts([1, 1], [2, 2])]])('%j comes back as the same list', (input) => {
    expect(simplifyPath(input)).toBe(input);
  });
});

describe('geometryDiffCount', () => {
  const line = (end: CanvasPoint): Shape => ({
    ...common,
    id: 'l',
    type: 'line',
    start: { x: 0, y: 0 },
    end,
    length: 1,
  });
  const rect = (x: number | undefined, y: number | undefined): Shape =>
    ({ ...common, id: 'r', type: 'rectangle', x, y, width: 1, height: 1, rotation: 0, area: 1, perimeter: 4 }) as Shape;
  const circle = (): Shape => ({
    ...common,
    id: 'c',
    type: 'circle',
    center: { x: 1, y: 1 },
    radiusX: 1,
    radiusY: 1,
    isEllipse: false,
    area: 1,
    perimeter: 1,
  });
  const poly = (points: CanvasPoint[] | undefined): Shape =>
    ({ ...common, id: 'p', type: 'polygon', points, closed: true, area: 1, perimeter: 1 }) as Shape;
  const free = (points: CanvasPoint[]): Shape => ({ ...common, id: 'f', type: 'freehand', points, path: '' });

  test.each<[string, Shape, LiveGeometry, number]>([
    ['line end 0.75 px off', line({ x: 10, y: 10 }), { start: { x: 0, y: 0 }, end: { x: 10.75, y: 10 } }, 0],
    ['line end 0.76 px off', line({ x: 10, y: 10 }), { start: { x: 0, y: 0 }, end: { x: 10.76, y: 10 } }, 1],
    ['line both ends moved', line({ x: 10, y: 10 }), { start: { x: 1, y: 0 }, end: { x: 10, y: 11 } }, 2],
    ['line live start missing', line({ x: 10, y: 10 }), { end: { x: 10, y: 10 } }, 1],
    ['line nothing live', line({ x: 10, y: 10 }), {}, 2],
    [
      'line NaN coordinate does not count',
      line({ x: 10, y: 10 }),
      { start: { x: 0, y: 0 }, end: { x: NaN, y: 10 } },
      0,
    ],
    ['rectangle in place', rect(5, 5), { x: 5.75, y: 4.25 }, 0],
    ['rectangle x off', rect(5, 5), { x: 5.76, y: 5 }, 1],
    ['rectangle x and y off', rect(5, 5), { x: 7, y: 3 }, 2],
    ['rectangle missing values count as 0', rect(undefined, 0.5), { x: 0.7 }, 0],
    ['rectangle missing stored x against live 1', rect(undefined, 0), { x: 1, y: 0 }, 1],
    ['circle centre in place', circle(), { center: { x: 1.5, y: 1.5 } }, 0],
    ['circle centre moved', circle(), { center: { x: 2, y: 1 } }, 1],
    ['circle live centre missing', circle(), {}, 1],
    [
      'polygon with one more live point, same ends',
      poly(pts([0, 0], [5, 0], [5, 5])),
      { points: pts([0, 0], [5, 0], [9, 9], [5, 5]) },
      1,
    ],
    ['polygon inner point moved only', poly(pts([0, 0], [5, 0], [5, 5])), { points: pts([0, 0], [50, 50], [5, 5]) }, 0],
    ['polygon first, last and count differ', poly(pts([0, 0], [5, 0], [5, 5])), { points: pts([1, 0], [5, 6]) }, 3],
    ['polygon stored list missing, live has points', poly(undefined), { points: pts([0, 0], [1, 1], [2, 2]) }, 1],
    ['polygon both empty', poly([]), {}, 0],
    ['freehand last point moved', free(pts([0, 0], [5, 0], [9, 9])), { points: pts([0, 0], [5, 0], [9, 10]) }, 1],
    ['another type', { ...common, id: 'x', type: 'arrow' } as unknown as Shape, { points: [] }, 0],
  ])('%s → %d', (_name, stored, live, expected) => {
    expect(geometryDiffCount(stored, live)).toBe(expected);
  });
});

describe('remapShapeCoords', () => {
  const deepFreeze = <T>(value: T): T => {
    if (value && typeof value === 'object') {
      Object.values(value).forEach(deepFreeze);
      Object.freeze(value);
    }
    return value;
  };
  const shapes: Shape[] = deepFreeze([
    { ...common, id: 'l', type: 'line', start: { x: 110, y: 90 }, end: { x: 100, y: 100 }, length: 3 },
    { ...common, id: 'r', type: 'rectangle', x: 110, y: 90, width: 4, height: 2, rotation: 30, area: 8, perimeter: 12 },
    {
      ...common,
      id: 'c',
      type: 'circle',
      center: { x: 110, y: 90 },
      radiusX: 1.5,
      radiusY: 2.5,
      isEllipse: true,
      area: 1,
      perimeter: 1,
    },
    {
      ...common,
      id: 'p',
      type: 'polygon',
      points: pts([110, 90], [100, 100], [90, 110]),
      closed: true,
      area: 1,
      perimeter: 1,
    },
    { ...common, id: 'f', type: 'freehand', points: pts([110, 90], [100.25, 100]), path: 'M 110 90 L 100.25 100' },
  ] as Shape[]);

  // Ratio 2 about (100, 100), moved to (200, 200): (110, 90) → (220, 180), (100, 100) → (200, 200).
  const out = remapShapeCoords(shapes, 2, 100, 100, 200, 200);

  test('maps every position and keeps sizes', () => {
    expect(out[0]).toMatchObject({ start: { x: 220, y: 180 }, end: { x: 200, y: 200 }, length: 3 });
    expect(out[1]).toMatchObject({ x: 220, y: 180, width: 4, height: 2, rotation: 30, area: 8 });
    expect(out[2]).toMatchObject({ center: { x: 220, y: 180 }, radiusX: 1.5, radiusY: 2.5 });
    expect(out[3]).toMatchObject({ points: pts([220, 180], [200, 200], [180, 220]) });
    expect(out[4]).toMatchObject({ points: pts([220, 180], [200.5, 200]) });
  });

  test('rebuilds a freehand path from the mapped points', () => {
    const f = out[4] as Extract<Shape, { type: 'freehand' }>;
    expect(f.path).toBe('M 220 180 L 200.5 200');
    expect(pathToPoints(f.path)).toEqual(f.points);
  });

  test('returns new records and leaves the input as it was (input is frozen)', () => {
    expect(out).not.toBe(shapes);
    out.forEach((s, i) => expect(s).not.toBe(shapes[i]));
    expect(shapes[0]).toMatchObject({ start: { x: 110, y: 90 } });
  });

  test.each<[string, Shape, Record<string, unknown>]>([
    [
      'a polygon without points gets an empty list',
      { ...common, id: 'p', type: 'polygon', closed: true, area: 0, perimeter: 0 } as unknown as Shape,
      { points: [] },
    ],
    [
      'a freehand shape without points keeps its path',
      { ...common, id: 'f', type: 'freehand', points: [], path: 'M 1 2' },
      { points: [], path: 'M 1 2' },
    ],
    [
      'a record of another type is kept',
      { ...common, id: 'x', type: 'arrow', x: 110 } as unknown as Shape,
      { type: 'arrow', x: 110 },
    ],
  ])('%s', (_name, shape, expected) => {
    expect(remapShapeCoords([deepFreeze(shape)], 2, 100, 100, 200, 200)[0]).toMatchObject(expected);
  });

  test('ratio 1 only moves between the centres', () => {
    const [l] = remapShapeCoords([shapes[0]!], 1, 100, 100, 130, 80);
    expect(l).toMatchObject({ start: { x: 140, y: 70 }, end: { x: 130, y: 80 } });
  });
});
