// The status bar's derived texts.
import { formatArea, formatMeasurement, unitOf, type Calibration } from '../model';
import type { LayerShape } from './layers';
import { fixed, isNonZeroNumber } from './numberFields';

/** The commands whose keys the status bar names in its tooltips and File menu. */
export const STATUS_SHORTCUT_IDS = [
  'file.new',
  'file.open',
  'file.save',
  'file.saveAs',
  'file.print',
  'file.import',
  'edit.undo',
  'edit.redo',
  'help.open',
] as const;

/** The key text of each of those commands ("Ctrl+S"), as the controller's command table binds it. */
export type StatusShortcuts = Readonly<Record<(typeof STATUS_SHORTCUT_IDS)[number], string>>;

/** "1 m = 45.3 px", or "Not calibrated". */
export function scaleText(calibration: Pick<Calibration, 'unit' | 'scaleFactor'> | null | undefined): string {
  if (!calibration) return 'Not calibrated';
  return `1 ${calibration.unit} = ${fixed(calibration.scaleFactor, 1)} px`;
}

/** The readout in two parts: its caption ("Area: ", "Len: " or none) and the value with its unit. */
export interface Readout {
  caption: string;
  value: string;
}

/**
 * The selected shape's value: an area in the shape's own unit squared with two
 * decimals, else its length or its measurement through `formatMeasurement`,
 * else its type; empty without a selection.
 */
export function measurementParts(shape: LayerShape | null | undefined): Readout {
  if (!shape) return { caption: '', value: '' };
  const unit = unitOf(shape);
  if (isNonZeroNumber(shape.area)) return { caption: 'Area: ', value: formatArea(shape.area, unit) };
  if (isNonZeroNumber(shape.length)) return { caption: 'Len: ', value: formatMeasurement(shape.length, unit) };
  if (isNonZeroNumber(shape.measurement)) return { caption: '', value: formatMeasurement(shape.measurement, unit) };
  return { caption: '', value: String(shape.type ?? '') };
}

export function measurementText(shape: LayerShape | null | undefined): string {
  const { caption, value } = measurementParts(shape);
  return caption + value;
}

/** The file name of a recent entry: what follows the last "/" or "\". */
export function formatRecent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
