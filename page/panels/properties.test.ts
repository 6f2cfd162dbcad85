import { describe, expect, test } from 'vitest';
import {
  dimensionEdit,
  dimensionRows,
  dragTo,
  freshChoices,
  opacityPercent,
  pickerColour,
  placementStyle,
  quantityChange,
  radiusFromQuantity,
  steppedText,
  startDrag,
  strokeWidthOf,
  type DimensionField,
  type DimensionRow,
  type PanelChoices,
  type PanelShape,
} from './properties';

const line = (fields: Partial<PanelShape> = {}): PanelShape => ({
  id: 'L',
  type: 'line',
  unit: 'm',
  length: 1,
  ...fields,
});
const free = (fields: Partial<PanelShape> = {}): PanelShape => ({
  id: 'F',
  type: 'freehand',
  unit: 'm',
  measurement: 2,
  ...fields,
});
const rect = (fields: Partial<PanelShape> = {}): PanelShape => ({
  id: 'R',
  type: 'rectangle',
  unit: 'm',
  width: 2,
  height: 3,
  area: 6,
  perimeter: 10,
  ...fields,
});
const circle = (fields: Partial<PanelShape> = {}): PanelShape => ({
  id: 'C',
  type: 'circle',
  unit: 'm',
  radiusX: 1,
  radiusY: 1,
  isEllipse: false,
  area: Math.PI,
  perimeter: 2 * Math.PI,
  ...fields,
});
const poly = (fields: Partial<PanelShape> = {}): PanelShape => ({
  id: 'P',
  type: 'polygon',
  unit: 'm',
  area: 6,
  perimeter: 12,
  ...fields,
});

/** The choices of a fresh panel with every display unit set to `unit`. */
function choices(shape: PanelShape, unit?: string, circleQuantity?: PanelChoices['circleQuantity']): PanelChoices {
  const c = freshChoices(shape);
  if (unit) c.units = { line: unit, freehand: unit, rectangle: unit, polygon: unit };
  if (circleQuantity) c.circleQuantity = circleQuantity;
  return c;
}

/** Each row as "label: shown value unit", selects as "label [id] = value". */
function texts(rows: DimensionRow[]): string[] {
  return rows.map((r) => {
    switch (r.kind) {
      case 'unit':
      case 'quantity':
        return `${r.label} [${r.id}] = ${r.value}`;
      case 'number':
        return `${r.label}: ${r.text} ${r.unit}`;
      case 'readout':
        return `${r.label}: ${r.text}${r.highlight ? ' (highlight)' : ''}`;
    }
  });
}

describe('freshChoices', () => {
  test.each([
    [line({ unit: 'ft' }), 'ft', 'radius'],
    [line({ unit: undefined }), 'm', 'radius'],
    [line({ unit: '' }), '', 'radius'],
    [circle({ showAs: 'area' }), 'm', 'area'],
    [circle({ showAs: 'circumference', unit: 'cm' }), 'cm', 'circumference'],
    [circle({ showAs: 'width' }), 'm', 'radius'],
  ] as const)('%j', (shape, unit, quantity) => {
    expect(freshChoices(shape)).toEqual({
      units: { line: unit, freehand: unit, rectangle: unit, polygon: unit },
      circleQuantity: quantity,
    });
  });
});

describe('common controls', () => {
  test.each([
    [{ opacity: 0 }, 0, 2],
    [{}, 100, 2],
    [{ opacity: 0.456, strokeWidth: 0 }, 46, 2],
    [{ opacity: 1, strokeWidth: 7 }, 100, 7],
  ])('%j shows opacity %d and stroke width %d', (fields, percent, width) => {
    expect(opacityPercent(rect(fields))).toBe(percent);
    expect(strokeWidthOf(rect(fields))).toBe(width);
  });
});

describe('pickerColour', () => {
  test.each([
    ['#FFB020', '#ffb020'],
    ['#00d9ff', '#00d9ff'],
    ['rgba(255, 176, 32, 0.15)', '#000000'],
    ['#fff', '#000000'],
    ['transparent', '#000000'],
    ['#FFB0201', '#000000'],
    ['', '#000000'],
  ])('%j shows %j', (value, shown) => {
    expect(pickerColour(value)).toBe(shown);
  });
});

describe('dimensionRows', () => {
  test.each([
    ['line in m', line(), undefined, undefined, ['Show as [line-show-as] = m', 'Length: 1.0000 m']],
    ['line, 1 m shown in cm', line(), 'cm', undefined, ['Show as [line-show-as] = cm', 'Length: 100.0000 cm']],
    [
      'line without length',
      line({ length: undefined }),
      undefined,
      undefined,
      ['Show as [line-show-as] = m', 'Length: 0.0000 m'],
    ],
    [
      'line in ft shown in m',
      line({ unit: 'ft', length: 10 }),
      'm',
      undefined,
      ['Show as [line-show-as] = m', 'Length: 3.0480 m'],
    ],
    ['freehand in mm', free(), 'mm', undefined, ['Show as [free-show-as] = mm', 'Length: 2000.0000 mm']],
    [
      'circle radius',
      circle({ radiusX: 2, radiusY: 2 }),
      undefined,
      undefined,
      ['Show as [circle-show-as] = radius', 'Radius: 2.0000 m'],
    ],
    [
      'circle diameter',
      circle({ radiusX: 2, radiusY: 2 }),
      'cm',
      'diameter',
      ['Show as [circle-show-as] = diameter', 'Diameter: 4.0000 m'],
    ],
    [
      'circle circumference',
      circle(),
      undefined,
      'circumference',
      ['Show as [circle-show-as] = circumference', 'Circumference: 6.2832 m'],
    ],
    [
      'circle area in ft²',
      circle({ unit: 'ft' }),
      undefined,
      'area',
      ['Show as [circle-show-as] = area', 'Area: 3.1416 ft²'],
    ],
    [
      'circle mean of unequal radii',
      circle({ radiusX: 1, radiusY: 3 }),
      undefined,
      undefined,
      ['Show as [circle-show-as] = radius', 'Radius: 2.0000 m'],
    ],
    [
      'ellipse',
      circle({ radiusX: 3, radiusY: 1.5, isEllipse: true, unit: 'yd' }),
      'cm',
      'area',
      ['Radius X: 3.0000 yd', 'Radius Y: 1.5000 yd'],
    ],
    [
      'rectangle 2 m by 3 m in cm',
      rect(),
      'cm',
      undefined,
      [
        'Show as [rect-show-mode] = area',
        'Unit [rect-show-as] = cm',
        'Width: 200.0000 cm',
        'Height: 300.0000 cm',
        'Perimeter: 1000.000 cm',
        'Area: 60000.000 cm² (highlight)',
      ],
    ],
    [
      'rectangle of area 0, shown as width',
      rect({ area: 0, showAs: 'width' }),
      undefined,
      undefined,
      [
        'Show as [rect-show-mode] = width',
        'Unit [rect-show-as] = m',
        'Width: 2.0000 m',
        'Height: 3.0000 m',
        'Perimeter: 10.000 m',
      ],
    ],
    [
      'polygon in ft',
      poly(),
      'ft',
      undefined,
      [
        'Show as [poly-show-mode] = area',
        'Unit [poly-show-as] = ft',
        'Perimeter: 39.370 ft',
        'Area: 64.583 ft² (highlight)',
      ],
    ],
    [
      'polygon without perimeter',
      poly({ perimeter: 0, showAs: 'perimeter' }),
      undefined,
      undefined,
      ['Show as [poly-show-mode] = perimeter', 'Unit [poly-show-as] = m', 'Area: 6.000 m² (highlight)'],
    ],
    [
      'open polygon without area',
      poly({ area: undefined }),
      undefined,
      undefined,
      ['Show as [poly-show-mode] = area', 'Unit [poly-show-as] = m', 'Perimeter: 12.000 m'],
    ],
    ['a type of its own', { id: 'X', type: 'text' } as unknown as PanelShape, undefined, undefined, []],
  ] as [string, PanelShape, string | undefined, PanelChoices['circleQuantity'] | undefined, string[]][])(
    '%s',
    (_name, shape, unit, quantity, expected) => {
      expect(texts(dimensionRows(shape, choices(shape, unit, quantity)))).toEqual(expected);
    },
  );

  test('the selects offer the seven unit codes and the quantities by their names', () => {
    const [unit] = dimensionRows(line(), choices(line()));
    expect(unit!.kind === 'unit' && unit!.options.map((o) => o.text)).toEqual([
      'mm',
      'cm',
      'm',
      'km',
      'in',
      'ft',
      'yd',
    ]);
    const [quantity] = dimensionRows(circle(), choices(circle()));
    expect(quantity!.kind === 'quantity' && quantity!.options).toEqual([
      { value: 'radius', text: 'Radius' },
      { value: 'diameter', text: 'Diameter' },
      { value: 'circumference', text: 'Circumference' },
      { value: 'area', text: 'Area' },
    ]);
    const [rectMode] = dimensionRows(rect(), choices(rect()));
    expect(rectMode!.kind === 'quantity' && rectMode!.options.map((o) => o.value)).toEqual([
      'area',
      'perimeter',
      'width',
      'height',
    ]);
  });
});

describe('dimensionEdit', () => {
  const PI = Math.PI;
  test.each([
    [
      'line length in the shape unit',
      line(),
      undefined,
      undefined,
      'length',
      '2.5',
      { resize: { shapeId: 'L', length: 2.5 } },
    ],
    [
      '3 ft typed for a line in m',
      line(),
      'ft',
      undefined,
      'length',
      '3',
      { resize: { shapeId: 'L', length: 0.9144 } },
    ],
    [
      '250 cm typed for a line in ft',
      line({ unit: 'ft' }),
      'cm',
      undefined,
      'length',
      '250',
      { resize: { shapeId: 'L', length: 2.5 / 0.3048 } },
    ],
    ['freehand length in mm', free(), 'mm', undefined, 'freehandLength', '1500', { update: { measurement: 1.5 } }],
    [
      'circle radius',
      circle(),
      undefined,
      'radius',
      'circleValue',
      '2',
      {
        update: { radiusX: 2, radiusY: 2, isEllipse: false, area: 4 * PI, perimeter: 4 * PI, measurement: 4 * PI },
        resize: { shapeId: 'C', radius: 2 },
      },
    ],
    [
      'circle diameter, shown as radius',
      circle({ showAs: 'radius' }),
      undefined,
      'diameter',
      'circleValue',
      '3',
      {
        update: { radiusX: 1.5, radiusY: 1.5, isEllipse: false, area: 2.25 * PI, perimeter: 3 * PI, measurement: 1.5 },
        resize: { shapeId: 'C', radius: 1.5 },
      },
    ],
    [
      'circle circumference, in its own unit whatever the display units',
      circle({ unit: 'ft', showAs: 'diameter' }),
      'cm',
      'circumference',
      'circleValue',
      String(2 * PI),
      {
        update: { radiusX: 1, radiusY: 1, isEllipse: false, area: PI, perimeter: 2 * PI, measurement: 2 },
        resize: { shapeId: 'C', radius: 1 },
      },
    ],
    [
      'circle area',
      circle({ showAs: 'circumference' }),
      undefined,
      'area',
      'circleValue',
      String(9 * PI),
      {
        update: { radiusX: 3, radiusY: 3, isEllipse: false, area: 9 * PI, perimeter: 6 * PI, measurement: 6 * PI },
        resize: { shapeId: 'C', radius: 3 },
      },
    ],
    [
      'ellipse radius X',
      circle({ radiusX: 2, radiusY: 1, isEllipse: true }),
      'cm',
      undefined,
      'radiusX',
      '4',
      {
        update: {
          radiusX: 4,
          radiusY: 1,
          isEllipse: true,
          area: 4 * PI,
          perimeter: 2 * PI * Math.sqrt(8.5),
          measurement: 4 * PI,
        },
        resize: { shapeId: 'C', radiusX: 4, radiusY: 1 },
      },
    ],
    [
      'ellipse radius Y equal to X stays an ellipse',
      circle({ radiusX: 2, radiusY: 1, isEllipse: true, showAs: 'radius' }),
      undefined,
      undefined,
      'radiusY',
      '2',
      {
        update: { radiusX: 2, radiusY: 2, isEllipse: true, area: 4 * PI, perimeter: 4 * PI, measurement: 2 },
        resize: { shapeId: 'C', radiusX: 2, radiusY: 2 },
      },
    ],
    [
      'rectangle width typed in cm',
      rect(),
      'cm',
      undefined,
      'width',
      '250',
      {
        update: { width: 2.5, area: 7.5, perimeter: 11, measurement: 7.5 },
        resize: { shapeId: 'R', width: 2.5, height: 3 },
      },
    ],
    [
      'rectangle height, shown as perimeter',
      rect({ showAs: 'perimeter' }),
      undefined,
      undefined,
      'height',
      '4',
      {
        update: { height: 4, area: 8, perimeter: 12, measurement: 12 },
        resize: { shapeId: 'R', width: 2, height: 4 },
      },
    ],
    [
      'rectangle width, shown as width',
      rect({ showAs: 'width' }),
      undefined,
      undefined,
      'width',
      '5',
      {
        update: { width: 5, area: 15, perimeter: 16, measurement: 5 },
        resize: { shapeId: 'R', width: 5, height: 3 },
      },
    ],
    [
      'rectangle height, shown as height',
      rect({ showAs: 'height' }),
      'mm',
      undefined,
      'height',
      '500',
      {
        update: { height: 0.5, area: 1, perimeter: 5, measurement: 0.5 },
        resize: { shapeId: 'R', width: 2, height: 0.5 },
      },
    ],
    [
      'rectangle with an odd showAs holds the area',
      rect({ showAs: 'radius' }),
      undefined,
      undefined,
      'width',
      '1',
      {
        update: { width: 1, area: 3, perimeter: 8, measurement: 3 },
        resize: { shapeId: 'R', width: 1, height: 3 },
      },
    ],
  ] as [
    string,
    PanelShape,
    string | undefined,
    PanelChoices['circleQuantity'] | undefined,
    DimensionField,
    string,
    object,
  ][])('%s', (_name, shape, unit, quantity, field, text, expected) => {
    const edit = dimensionEdit(shape, choices(shape, unit, quantity), field, text);
    expect(roundAll(edit)).toEqual(roundAll(expected));
    // the update always comes with only the fields the edit sets
    expect(Object.keys(edit!)).toEqual(Object.keys(expected));
  });

  test.each(['', '0', '-2', '0.0', 'abc', '-0.0001', 'Infinity', '1e400'])('%j is ignored in every field', (text) => {
    const fields: [PanelShape, DimensionField][] = [
      [line(), 'length'],
      [free(), 'freehandLength'],
      [circle(), 'circleValue'],
      [circle({ isEllipse: true }), 'radiusX'],
      [circle({ isEllipse: true }), 'radiusY'],
      [rect(), 'width'],
      [rect(), 'height'],
    ];
    for (const [shape, field] of fields) expect(dimensionEdit(shape, choices(shape), field, text)).toBeNull();
  });

  test.each([
    ['radius', 5, 5],
    ['diameter', 5, 2.5],
    ['circumference', 10 * Math.PI, 5],
    ['area', 25 * Math.PI, 5],
  ] as const)('a %s of %d is a radius of %d', (quantity, v, r) => {
    expect(radiusFromQuantity(v, quantity)).toBeCloseTo(r, 12);
  });
});

describe('typed numbers', () => {
  test.each([
    ['1,5', 1.5],
    ['1.5', 1.5],
    [' 2,25 ', 2.25],
    [',5', 0.5],
    ['3.', 3],
    ['2.5e2', 250],
    ['1e300', 1e300],
    ['1,234.5', null],
    ['1.234,5', null],
    ['1 234', null],
    ['12.5abc', null],
    ['1e309', null],
    ['0', null],
    ['-2', null],
    ['', null],
    ['e5', null],
  ])('%j reads as %j', (text, value) => {
    const edit = dimensionEdit(line(), freshChoices(line()), 'length', text);
    expect(edit?.resize ?? null).toEqual(value === null ? null : { shapeId: 'L', length: value });
  });

  test('a value whose results are not finite is no edit', () => {
    const big = rect({ width: 1e300, height: 3, area: 3e300, perimeter: 2e300 });
    expect(dimensionEdit(big, freshChoices(big), 'height', '1e300')).toBeNull();
    expect(dimensionEdit(big, freshChoices(big), 'width', '1.7e308')).toBeNull();
    expect(
      dimensionEdit(
        big,
        { ...freshChoices(big), units: { ...freshChoices(big).units, rectangle: 'km' } },
        'width',
        '1e306',
      ),
    ).toBeNull();
    expect(dimensionEdit(big, freshChoices(big), 'height', '2')?.update).toMatchObject({ area: 2e300 });
  });

  test.each([
    ['2', 1, '2.0001'],
    ['2', -1, '1.9999'],
    ['2,00005', 1, '2.0001'],
    ['0.0001', -1, '0.0001'],
    ['', 1, '0.0001'],
    ['abc', -1, '0.0001'],
  ] as const)('the arrow keys step %j by %i to %j', (text, direction, next) => {
    expect(steppedText(text, direction)).toBe(next);
  });

  test('choosing a quantity sends it as the measurement at once', () => {
    const r = rect({ width: 10, height: 8, area: 80, perimeter: 36 });
    expect(quantityChange(r, 'perimeter')).toEqual({ showAs: 'perimeter', measurement: 36 });
    expect(quantityChange(r, 'height')).toEqual({ showAs: 'height', measurement: 8 });
    expect(quantityChange(r, 'area')).toEqual({ showAs: 'area', measurement: 80 });
    expect(quantityChange({ id: 'p', type: 'polygon', area: 6, perimeter: 12 }, 'perimeter')).toEqual({
      showAs: 'perimeter',
      measurement: 12,
    });
    expect(quantityChange({ id: 'c', type: 'circle', radiusX: 2, radiusY: 4, area: 8 * Math.PI }, 'radius')).toEqual({
      showAs: 'radius',
      measurement: 3,
    });
    // a record without the values the rule reads: the choice alone
    expect(quantityChange({ id: 'r', type: 'rectangle' }, 'width')).toEqual({ showAs: 'width' });
  });
});

describe('dragging by the header', () => {
  test('a panel not yet placed starts from its box; moves follow the pointer; a negative left centres it', () => {
    const drag = startDrag({ left: -1, top: -1 }, { x: 450, y: 210 }, { left: 440, top: 200 });
    expect(drag).toEqual({ position: { left: 440, top: 200 }, offset: { x: 10, y: 10 } });
    expect(dragTo(drag, { x: 100, y: 50 })).toEqual({ left: 90, top: 40 });
    // the top edge is not limited
    expect(placementStyle(dragTo(drag, { x: 100, y: 5 }))).toBe('left: 90px; top: -5px; transform: none;');
    // the left edge passing the window's edge shows the panel centred
    expect(placementStyle(dragTo(drag, { x: 5, y: 50 }))).toBe(
      'left: 50%; top: 50%; transform: translate(-50%, -50%);',
    );
    expect(placementStyle(dragTo(drag, { x: 10, y: 50 }))).toBe('left: 0px; top: 40px; transform: none;');
  });

  test('a placed panel keeps its position at the next press', () => {
    expect(startDrag({ left: 30, top: 60 }, { x: 50, y: 70 }, { left: 999, top: 999 })).toEqual({
      position: { left: 30, top: 60 },
      offset: { x: 20, y: 10 },
    });
  });
});

/** Numbers rounded to 9 decimals, so that computed floating values compare. */
function roundAll(value: unknown): unknown {
  if (typeof value === 'number') return Math.round(value * 1e9) / 1e9;
  if (Array.isArray(value)) return value.map(roundAll);
  if (value && typeof value === 'object')
    return Object.fromEntries(Object.entries(value).map(([k, v]) => [k, roundAll(v)]));
  return value;
}
