import { describe, expect, test } from 'vitest';
import { util as fabricUtil } from 'fabric';
import { pathToPoints, pointsToPath, shortestDecimal, type CanvasPoint } from './index';

// Numbers that String() writes in exponent form or that have long expansions.
const awkward = [
  0.1 + 0.2,
  1 / 3,
  -123456.789,
  1e-7,
  -1e-7,
  1.5e-6,
  9.999999e-7,
  1e21,
  -1.5e21,
  2 ** 70,
  5e-324,
  Number.MAX_VALUE,
  Number.MIN_VALUE * 3,
  1234.5678e-12,
  0,
  1920,
];

describe('shortestDecimal', () => {
  test.each(awkward)('%d is written positionally and reads back exactly', (n) => {
    const text = shortestDecimal(n);
    expect(text).toMatch(/^-?\d+(\.\d+)?$/);
    expect(Number(text)).toBe(n);
  });

  test.each([
    [1e-7, '0.0000001'],
    [-2.5e-8, '-0.000000025'],
    [1e21, '1000000000000000000000'],
    [1.25e22, '12500000000000000000000'],
    [0.30000000000000004, '0.30000000000000004'],
    [-0, '0'],
    [12.5, '12.5'],
  ])('%d → %s', (n, text) => {
    expect(shortestDecimal(n)).toBe(text);
  });

  test.each(awkward)('%d uses the same significant digits as String()', (n) => {
    const digits = (s: string) =>
      s
        .replace(/e.*$/, '')
        .replace(/[-.]/g, '')
        .replace(/^0+|0+$/g, '');
    expect(digits(shortestDecimal(n))).toBe(digits(String(n)));
  });
});

describe('pointsToPath', () => {
  test.each<[CanvasPoint[], string]>([
    [[], ''],
    [[{ x: 1, y: 2 }], 'M 1 2'],
    [
      [
        { x: 0, y: 0 },
        { x: 10.5, y: -3 },
        { x: 7, y: 8 },
      ],
      'M 0 0 L 10.5 -3 L 7 8',
    ],
    [
      [
        { x: -0, y: 1e-7 },
        { x: 0.1 + 0.2, y: 2 },
      ],
      'M 0 0.0000001 L 0.30000000000000004 2',
    ],
  ])('%j → "%s"', (points, path) => {
    expect(pointsToPath(points)).toBe(path);
  });

  const points = awkward.map((x, i) => ({ x, y: awkward[awkward.length - 1 - i]! }));

  test('the drawing library reads every number back to the same value', () => {
    const commands = fabricUtil.parsePath(pointsToPath(points));
    expect(commands.map((c) => [c[1], c[2]])).toEqual(points.map((p) => [p.x, p.y]));
    expect(commands.map((c) => c[0])).toEqual(points.map((_, i) => (i === 0 ? 'M' : 'L')));
  });

  test('pathToPoints reads it back exactly', () => {
    expect(pathToPoints(pointsToPath(points))).toEqual(points);
  });
});

describe('pathToPoints', () => {
  test.each<[string, [number, number][]]>([
    [
      'M 1 2 L 3 4',
      [
        [1, 2],
        [3, 4],
      ],
    ],
    [
      'M1,2L3,4 5,6',
      [
        [1, 2],
        [3, 4],
        [5, 6],
      ],
    ],
    [
      'M 1 2 3 4',
      [
        [1, 2],
        [3, 4],
      ],
    ],
    [
      'm 1 2 l 3 4 1 1',
      [
        [1, 2],
        [4, 6],
        [5, 7],
      ],
    ],
    [
      'M 1e-7 -2E+3 L .5 -.25',
      [
        [1e-7, -2000],
        [0.5, -0.25],
      ],
    ],
    [
      'M 1 2 L 3 4 Q 5 6 7 8',
      [
        [1, 2],
        [3, 4],
      ],
    ],
    ['M 1 2 L 3', [[1, 2]]],
    ['', []],
    ['1 2 3 4', []],
  ])('"%s"', (path, expected) => {
    expect(pathToPoints(path)).toEqual(expected.map(([x, y]) => ({ x, y })));
  });
});
