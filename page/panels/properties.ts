// The properties panel's rules: the values its common controls show, the
// dimension rows per shape type in the chosen display units, the edit a typed
// dimension turns into, and the placement of the panel while it is dragged.
// Sizes travel in the shape's own unit; only line, freehand, rectangle and
// polygon values are shown in a display unit that the user picks.
import {
  DEFAULT_STROKE,
  UNIT_CODES,
  convertArea,
  convertUnit,
  measurementFor,
  unitOf,
  type ResizeRequest,
  type Shape,
} from '../model';
import { fixed, readDecimal, readDimension } from './numberFields';

/** The fields the panel reads; a missing number counts as 0. */
export type PanelShape = Pick<Shape, 'id' | 'type'> &
  Partial<Omit<Shape, 'id' | 'type'>> & {
    length?: number;
    width?: number;
    height?: number;
    area?: number;
    perimeter?: number;
    radiusX?: number;
    radiusY?: number;
    isEllipse?: boolean;
  };

export type UnitSlot = 'line' | 'freehand' | 'rectangle' | 'polygon';

export const CIRCLE_QUANTITIES = ['radius', 'diameter', 'circumference', 'area'] as const;
export type CircleQuantity = (typeof CIRCLE_QUANTITIES)[number];

/** What the user chose in the panel for the shape last shown. */
export interface PanelChoices {
  units: Record<UnitSlot, string>;
  circleQuantity: CircleQuantity;
}

/**
 * The choices a newly shown shape starts with: every display unit the shape's
 * unit, the circle quantity its `showAs` ("radius" when it names none of the four).
 */
export function freshChoices(shape: PanelShape): PanelChoices {
  const u = unitOf(shape);
  const showAs = shape.showAs as CircleQuantity | undefined;
  return {
    units: { line: u, freehand: u, rectangle: u, polygon: u },
    circleQuantity: showAs && CIRCLE_QUANTITIES.includes(showAs) ? showAs : 'radius',
  };
}

// ---- common controls ----

export const DEFAULT_COLOUR = DEFAULT_STROKE;
export const DEFAULT_STROKE_WIDTH = 2;

/** The opacity slider's value: a missing opacity counts as 1, an opacity of 0 stays 0. */
export function opacityPercent(shape: PanelShape): number {
  return Math.round((shape.opacity ?? 1) * 100);
}

export function strokeWidthOf(shape: PanelShape): number {
  return shape.strokeWidth || DEFAULT_STROKE_WIDTH;
}

export function colourOf(value: string | null | undefined): string {
  return value || DEFAULT_COLOUR;
}

/**
 * The colour picker's value. The picker holds only six-digit hex colours, so
 * any other colour text (the default fill "rgba(255, 176, 32, 0.15)") shows as
 * black there while the text box beside it shows the text itself. Done here
 * rather than left to the browser, whose pickers differ in what they accept.
 */
export function pickerColour(value: string): string {
  return /^#[0-9a-f]{6}$/i.test(value) ? value.toLowerCase() : '#000000';
}

/** Lines and freehand paths are never filled, so they get no fill row. */
export function hasFill(type: string): boolean {
  return type !== 'line' && type !== 'freehand';
}

// ---- dimension rows ----

/** The typed fields, each with its own rule in `dimensionEdit`. */
export type DimensionField = 'length' | 'freehandLength' | 'circleValue' | 'radiusX' | 'radiusY' | 'width' | 'height';

export interface SelectOption {
  value: string;
  text: string;
}

export type DimensionRow =
  /** a display-unit choice: changes the panel only */
  | { kind: 'unit'; label: string; id: string; slot: UnitSlot; value: string; options: SelectOption[] }
  /** the rectangle's or polygon's `showAs` (sent), or the circle quantity (kept and sent) */
  | { kind: 'quantity'; label: string; id: string; circle: boolean; value: string; options: SelectOption[] }
  /** an editable number: `text` is the value with 4 decimals */
  | { kind: 'number'; label: string; field: DimensionField; text: string; unit: string }
  /** a read-only value with 3 decimals, a blank and the unit */
  | { kind: 'readout'; label: string; text: string; highlight: boolean };

const UNIT_OPTIONS: SelectOption[] = UNIT_CODES.map((code) => ({ value: code, text: code }));

const options = (values: readonly string[]): SelectOption[] => values.map((value) => ({ value, text: capital(value) }));

function capital(text: string): string {
  return text.charAt(0).toUpperCase() + text.slice(1);
}

const num = (value: number | undefined): number => value ?? 0;

function unitRow(label: string, id: string, slot: UnitSlot, choices: PanelChoices): DimensionRow {
  return { kind: 'unit', label, id, slot, value: choices.units[slot], options: UNIT_OPTIONS };
}

function numberRow(label: string, field: DimensionField, value: number, unit: string): DimensionRow {
  return { kind: 'number', label, field, text: fixed(value, 4), unit };
}

function readoutRow(label: string, value: number, unit: string, highlight = false): DimensionRow {
  return { kind: 'readout', label, text: `${fixed(value, 3)} ${unit}`, highlight };
}

/**
 * The circle quantity shown for the mean radius r, with no unit conversion: the
 * measurement rule applied to a round circle of that radius.
 */
function circleQuantityOf(r: number, quantity: CircleQuantity): number {
  return measurementFor({ type: 'circle', radiusX: r, radiusY: r, area: Math.PI * r * r, showAs: quantity });
}

/** The radius whose circle quantity is v (the inverse of `circleQuantityOf`). */
export function radiusFromQuantity(v: number, quantity: CircleQuantity): number {
  switch (quantity) {
    case 'radius':
      return v;
    case 'diameter':
      return v / 2;
    case 'circumference':
      return v / (2 * Math.PI);
    case 'area':
      return Math.sqrt(v / Math.PI);
  }
}

/** The dimensions section for the shape's type, top to bottom; empty for any other type. */
export function dimensionRows(shape: PanelShape, choices: PanelChoices): DimensionRow[] {
  const u = unitOf(shape);
  switch (shape.type) {
    case 'line': {
      const d = choices.units.line;
      return [
        unitRow('Show as', 'line-show-as', 'line', choices),
        numberRow('Length', 'length', convertUnit(num(shape.length), u, d), d),
      ];
    }
    case 'freehand': {
      const d = choices.units.freehand;
      return [
        unitRow('Show as', 'free-show-as', 'freehand', choices),
        numberRow('Length', 'freehandLength', convertUnit(num(shape.measurement), u, d), d),
      ];
    }
    case 'circle': {
      if (shape.isEllipse === true) {
        return [
          numberRow('Radius X', 'radiusX', num(shape.radiusX), u),
          numberRow('Radius Y', 'radiusY', num(shape.radiusY), u),
        ];
      }
      const q = choices.circleQuantity;
      const r = (num(shape.radiusX) + num(shape.radiusY)) / 2;
      return [
        {
          kind: 'quantity',
          label: 'Show as',
          id: 'circle-show-as',
          circle: true,
          value: q,
          options: options(CIRCLE_QUANTITIES),
        },
        numberRow(capital(q), 'circleValue', circleQuantityOf(r, q), q === 'area' ? `${u}²` : u),
      ];
    }
    case 'rectangle': {
      const d = choices.units.rectangle;
      const area = convertArea(num(shape.area), u, d);
      const rows: DimensionRow[] = [
        {
          kind: 'quantity',
          label: 'Show as',
          id: 'rect-show-mode',
          circle: false,
          value: shape.showAs || 'area',
          options: options(['area', 'perimeter', 'width', 'height']),
        },
        unitRow('Unit', 'rect-show-as', 'rectangle', choices),
        numberRow('Width', 'width', convertUnit(num(shape.width), u, d), d),
        numberRow('Height', 'height', convertUnit(num(shape.height), u, d), d),
        readoutRow('Perimeter', convertUnit(num(shape.perimeter), u, d), d),
      ];
      if (area > 0) rows.push(readoutRow('Area', area, `${d}²`, true));
      return rows;
    }
    case 'polygon': {
      const d = choices.units.polygon;
      const perimeter = convertUnit(num(shape.perimeter), u, d);
      const area = convertArea(num(shape.area), u, d);
      const rows: DimensionRow[] = [
        {
          kind: 'quantity',
          label: 'Show as',
          id: 'poly-show-mode',
          circle: false,
          value: shape.showAs || 'area',
          options: options(['area', 'perimeter']),
        },
        unitRow('Unit', 'poly-show-as', 'polygon', choices),
      ];
      if (perimeter > 0) rows.push(readoutRow('Perimeter', perimeter, d));
      if (area > 0) rows.push(readoutRow('Area', area, `${d}²`, true));
      return rows;
    }
    default:
      return [];
  }
}

// ---- typed dimensions ----

/** What one committed dimension sends: `update` first, then `resize`. */
export interface DimensionEdit {
  update?: Partial<Shape>;
  resize?: ResizeRequest;
}

function circleEdit(shape: PanelShape, rx: number, ry: number, isEllipse: boolean): DimensionEdit {
  const area = Math.PI * rx * ry;
  const perimeter = isEllipse ? 2 * Math.PI * Math.sqrt((rx * rx + ry * ry) / 2) : 2 * Math.PI * rx;
  const measurement = measurementFor({ type: 'circle', radiusX: rx, radiusY: ry, area, showAs: shape.showAs });
  return {
    update: { radiusX: rx, radiusY: ry, isEllipse, area, perimeter, measurement },
    resize: isEllipse ? { shapeId: shape.id, radiusX: rx, radiusY: ry } : { shapeId: shape.id, radius: rx },
  };
}

function rectangleEdit(shape: PanelShape, w: number, h: number, changed: 'width' | 'height'): DimensionEdit {
  const area = w * h;
  const perimeter = 2 * (w + h);
  const measurement = measurementFor({ type: 'rectangle', width: w, height: h, area, perimeter, showAs: shape.showAs });
  const size = changed === 'width' ? { width: w } : { height: h };
  return {
    update: { ...size, area, perimeter, measurement },
    resize: { shapeId: shape.id, width: w, height: h },
  };
}

/**
 * The edit that the text committed in `field` makes, or null when the text is
 * not a number greater than 0 (ignored without a message). Display-unit values
 * are converted back into the shape's unit; circle and ellipse values are in it.
 * A value whose results are not all finite numbers (1e300 m by 1e300 m has no
 * finite area) is ignored the same way: no record may hold a size, area or
 * measurement that cannot be stored or drawn.
 */
export function dimensionEdit(
  shape: PanelShape,
  choices: PanelChoices,
  field: DimensionField,
  text: string,
): DimensionEdit | null {
  const v = readDimension(text);
  if (v === null) return null;
  const edit = editFor(shape, choices, field, v);
  return edit && allFinite(edit) ? edit : null;
}

function allFinite(edit: DimensionEdit): boolean {
  const values = [...Object.values(edit.update ?? {}), ...Object.values(edit.resize ?? {})];
  return values.every((value) => typeof value !== 'number' || Number.isFinite(value));
}

function editFor(shape: PanelShape, choices: PanelChoices, field: DimensionField, v: number): DimensionEdit | null {
  const u = unitOf(shape);
  switch (field) {
    case 'length':
      return { resize: { shapeId: shape.id, length: convertUnit(v, choices.units.line, u) } };
    case 'freehandLength':
      return { update: { measurement: convertUnit(v, choices.units.freehand, u) } };
    case 'circleValue': {
      const r = radiusFromQuantity(v, choices.circleQuantity);
      return r > 0 ? circleEdit(shape, r, r, false) : null;
    }
    case 'radiusX':
      return circleEdit(shape, v, num(shape.radiusY), true);
    case 'radiusY':
      return circleEdit(shape, num(shape.radiusX), v, true);
    case 'width':
      return rectangleEdit(shape, convertUnit(v, choices.units.rectangle, u), num(shape.height), 'width');
    case 'height':
      return rectangleEdit(shape, num(shape.width), convertUnit(v, choices.units.rectangle, u), 'height');
  }
}

/** The field's step: its arrow keys move the value to the next multiple of it. */
export const DIMENSION_STEP = 0.0001;

/**
 * The text an arrow key leaves in a dimension field, as a number field's
 * spinner does: the next multiple of the step above (or below) the typed
 * value, never below the step itself; a field without a number counts as 0.
 */
export function steppedText(text: string, direction: 1 | -1): string {
  const perUnit = Math.round(1 / DIMENSION_STEP);
  const units = (readDecimal(text) ?? 0) * perUnit;
  // a value already on the grid (up to its rounding) moves one whole step
  const onGrid = Math.abs(units - Math.round(units)) < 1e-6 ? Math.round(units) : units;
  const next = direction > 0 ? Math.floor(onGrid) + 1 : Math.ceil(onGrid) - 1;
  return String(Math.max(1, next) / perUnit);
}

/**
 * What choosing a quantity ("Show as" of a rectangle, circle or polygon) sends:
 * the choice, and `measurement` as that quantity at once by the measurement
 * rule, so that every output shows what the user chose. A record without the
 * values the rule reads sends the choice alone.
 */
export function quantityChange(shape: PanelShape, showAs: string): Partial<Shape> {
  const measurement = measurementFor({ ...shape, showAs } as Shape);
  return Number.isFinite(measurement) ? { showAs, measurement } : { showAs };
}

// ---- dragging by the header ----

/** Left and top in window pixels; a negative left means "not placed": the panel is centred. */
export interface PanelPosition {
  left: number;
  top: number;
}

export const UNPLACED: PanelPosition = { left: -1, top: -1 };

export interface Drag {
  position: PanelPosition;
  /** the pointer position minus the panel's top-left corner */
  offset: { x: number; y: number };
}

/**
 * A press on the header: a panel not placed yet is first placed where its box
 * is on screen, so it does not jump.
 */
export function startDrag(
  position: PanelPosition,
  pointer: { x: number; y: number },
  box: { left: number; top: number },
): Drag {
  const start = position.left < 0 ? { left: box.left, top: box.top } : position;
  return { position: start, offset: { x: pointer.x - start.left, y: pointer.y - start.top } };
}

/** The position under the pointer while dragging; it is not limited to the window. */
export function dragTo(drag: Drag, pointer: { x: number; y: number }): PanelPosition {
  return { left: pointer.x - drag.offset.x, top: pointer.y - drag.offset.y };
}

/** The panel's inline placement: its top-left corner while left is 0 or more, else centred. */
export function placementStyle(position: PanelPosition): string {
  return position.left >= 0
    ? `left: ${position.left}px; top: ${position.top}px; transform: none;`
    : 'left: 50%; top: 50%; transform: translate(-50%, -50%);';
}
