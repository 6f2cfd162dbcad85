import { describe, expect, test } from 'vitest';
import {
  getMeasurementPreview,
  getShapeIcon,
  isLayerVisible,
  layerName,
  reorderedIds,
  shownLayers,
  type LayerShape,
} from './layers';

const shape = (id: string, fields: Partial<LayerShape> = {}): LayerShape => ({
  id,
  type: 'rectangle',
  label: '',
  visible: true,
  ...fields,
});

describe('getShapeIcon', () => {
  test.each([
    ['line', '/'],
    ['rectangle', '□'],
    ['circle', '○'],
    ['polygon', '⬡'],
    ['freehand', '〰'],
    ['select', '◆'],
    ['toString', '◆'],
    [undefined, '◆'],
  ])('%s → %s', (type, icon) => {
    expect(getShapeIcon(type)).toBe(icon);
  });
});

describe('shownLayers', () => {
  const shapes = [
    shape('a', { type: 'line', label: 'Stage front' }),
    shape('b', { type: 'rectangle', label: '' }),
    shape('c', { type: 'circle', label: 'Truss Rect block' }),
    shape('d', { type: 'polygon', label: undefined }),
  ];
  test.each([
    ['', ['d', 'c', 'b', 'a']],
    ['RECT', ['c', 'b']],
    ['stage', ['a']],
    ['gon', ['d']],
    ['nothing', []],
  ])('filter %j keeps %j, front-most first', (filter, ids) => {
    expect(shownLayers(shapes, filter).map((s) => s.id)).toEqual(ids);
  });

  test('leaves the input list in its order', () => {
    shownLayers(shapes, '');
    expect(shapes.map((s) => s.id)).toEqual(['a', 'b', 'c', 'd']);
  });
});

describe('row texts', () => {
  test.each([
    [{ area: 12.34, unit: 'ft' }, '12.3ft²'],
    [{ type: 'line', length: 3.04, unit: 'm' }, '3.0m'],
    [{ type: 'line', length: 0.25 }, '0.3m'],
    [{ type: 'line', length: 0.25, unit: null }, '0.3m'],
    [{ area: 12.34, unit: '' }, '12.3²'],
    [{ type: 'freehand', measurement: 2.5, unit: 'cm' }, '2.5cm'],
    [{ area: 0, measurement: 7, showAs: 'width' }, '7.0m'],
    [{ area: 4, length: 9, measurement: 9 }, '4.0m²'],
    [{ type: 'line', length: 0, measurement: 0 }, ''],
    [{ area: Number.NaN, measurement: Number.NaN }, ''],
  ] as [Partial<LayerShape>, string][])('preview of %j is %j', (fields, text) => {
    expect(getMeasurementPreview(shape('x', fields))).toBe(text);
  });

  test.each([
    [{ type: 'line', label: '' }, 'line'],
    [{ type: 'line', label: undefined }, 'line'],
    [{ type: 'line', label: 'Door' }, 'Door'],
  ] as [Partial<LayerShape>, string][])('name of %j is %j', (fields, name) => {
    expect(layerName(shape('x', fields))).toBe(name);
  });

  test.each([
    [true, true],
    [false, false],
    [undefined, false],
  ])('visible %s counts as visible: %s', (visible, shown) => {
    expect(isLayerVisible(shape('x', { visible }))).toBe(shown);
  });
});

describe('reorderedIds', () => {
  const abc = [shape('A', { label: 'keep' }), shape('B', { label: 'skip' }), shape('C', { label: 'keep' })];
  test.each([
    ['', 1, 1, ['B', 'A', 'C']], // move down on B
    ['', 1, -1, ['A', 'C', 'B']], // move up on B
    ['', 0, 1, ['A', 'C', 'B']], // move down on C, the top row
    ['', 0, -1, null], // already at top
    ['', 2, 1, null], // already at bottom
    ['keep', 0, 1, ['C', 'B', 'A']], // C and A exchange, B hidden by the filter stays
    ['keep', 1, -1, ['C', 'B', 'A']],
  ] as const)('filter %j, row %i, step %i → %j', (filter, position, step, ids) => {
    const shown = shownLayers(abc, filter);
    expect(reorderedIds(abc, shown, position, step)).toEqual(ids);
  });

  test('a single row has no neighbour either way', () => {
    const one = [shape('only')];
    expect(reorderedIds(one, one, 0, -1)).toBeNull();
    expect(reorderedIds(one, one, 0, 1)).toBeNull();
  });

  test('nothing happens when a shown id is gone from the shapes', () => {
    const shown = shownLayers(abc, '');
    expect(reorderedIds(abc.slice(1), shown, 1, 1)).toBeNull();
  });
});
