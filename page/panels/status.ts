// The status bar's derived texts.
import { formatArea, formatMeasurement, type Calibration } from '../model';
import type { LayerShape } from './layers';
import { fixed, isNonZeroNumber, unitOf } from './values';

/** "1 m = 45.3 px", or "Not calibrated". */
export function scaleText(calibration: Pick<Calibration, 'unit' | 'scaleFactor'> | null | undefined): string {
  if (!calibration) return 'Not calibrated';
  return `1 ${calibration.unit} = ${fixed(calibration.scaleFactor, 1)} px`;
}

/**
 * The selected shape's value: an area in the shape's own unit squared with two
 * decimals, else its length or its measurement through `formatMeasurement`,
 * else its type; empty without a selection.
 */
export function measurementText(shape: LayerShape | null | undefined): string {
  if (!shape) return '';
  const unit = unitOf(shape);
  if (isNonZeroNumber(shape.area)) return `Area: ${formatArea(shape.area, unit)}`;
  if (isNonZeroNumber(shape.length)) return `Len: ${formatMeasurement(shape.length, unit)}`;
  if (isNonZeroNumber(shape.measurement)) return formatMeasurement(shape.measurement, unit);
  return String(shape.type ?? '');
}

/** The file name of a recent entry: what follows the last "/" or "\". */
export function formatRecent(path: string): string {
  return path.slice(Math.max(path.lastIndexOf('/'), path.lastIndexOf('\\')) + 1);
}
