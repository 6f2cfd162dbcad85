// The layer panel's derived lists and texts. The panel shows the page's shapes
// front-most first; `shapes` itself is in stacking order, bottom first.
import { unitOf, type Shape } from '../model';
import { TOOL_ICONS } from './tools';
import { fixed, isNonZeroNumber } from './numberFields';

/** The fields the panel reads; records from a file may lack any of them. */
export type LayerShape = Pick<Shape, 'id'> &
  Partial<Omit<Shape, 'id'>> & {
    area?: number;
    length?: number;
  };

const SHAPE_ICONS: Readonly<Record<string, string>> = Object.fromEntries(
  TOOL_ICONS.filter((t) => t.id !== 'select' && t.id !== 'measure').map((t) => [t.id, t.icon]),
);

export function getShapeIcon(type: string | null | undefined): string {
  return typeof type === 'string' && Object.hasOwn(SHAPE_ICONS, type) ? SHAPE_ICONS[type]! : '◆';
}

/** The name a row shows: the label, or the type when the label is empty. */
export function layerName(shape: LayerShape): string {
  return shape.label || String(shape.type ?? '');
}

/** Only a record whose `visible` is true counts as visible here. */
export function isLayerVisible(shape: LayerShape): boolean {
  return shape.visible === true;
}

/**
 * The shown list: the shapes whose label or type contains `filterText`
 * (letter case ignored), front-most first.
 */
export function shownLayers<S extends LayerShape>(shapes: readonly S[], filterText: string): S[] {
  const needle = filterText.toLowerCase();
  const kept = needle
    ? shapes.filter(
        (s) =>
          String(s.label ?? '')
            .toLowerCase()
            .includes(needle) ||
          String(s.type ?? '')
            .toLowerCase()
            .includes(needle),
      )
    : shapes.slice();
  return kept.reverse();
}

/**
 * The row's value: area (with "²"), else length, else measurement, with one
 * decimal directly followed by the unit; empty when all are 0 or missing.
 */
export function getMeasurementPreview(shape: LayerShape): string {
  const unit = unitOf(shape);
  if (isNonZeroNumber(shape.area)) return `${fixed(shape.area, 1)}${unit}²`;
  if (isNonZeroNumber(shape.length)) return `${fixed(shape.length, 1)}${unit}`;
  if (isNonZeroNumber(shape.measurement)) return `${fixed(shape.measurement, 1)}${unit}`;
  return '';
}

/**
 * The full order, bottom first, after the row at `position` of the shown list
 * has exchanged places with its neighbour above (`-1`) or below (`+1`) in that
 * list; shapes that the filter hides keep their places. Null when there is no
 * such neighbour or either id is not in `shapes`.
 */
export function reorderedIds(
  shapes: readonly LayerShape[],
  shown: readonly LayerShape[],
  position: number,
  step: -1 | 1,
): string[] | null {
  const here = shown[position];
  const there = shown[position + step];
  if (position < 0 || !here || !there) return null;
  const frontFirst = shapes.map((s) => s.id).reverse();
  const i = frontFirst.indexOf(here.id);
  const j = frontFirst.indexOf(there.id);
  if (i < 0 || j < 0) return null;
  [frontFirst[i], frontFirst[j]] = [frontFirst[j]!, frontFirst[i]!];
  return frontFirst.reverse();
}
