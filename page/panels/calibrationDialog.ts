// The calibration dialog's reading of the typed distance, its preview texts and
// the record it confirms.
import type { Calibration, CanvasPoint } from '../model';
import { fixed, readPositiveNumber } from './numberFields';

/** Below this many canvas pixels the dialog warns that the reference is short. */
export const SHORT_CALIBRATION_PX = 50;

export const INITIAL_DISTANCE = 10;
export const INITIAL_UNIT = 'm';

/**
 * The distance typed in the box (see `readPositiveNumber`); text it refuses is ignored
 * and the previous distance stays. A number too large to be finite would give
 * a scale factor of 0.
 */
export const readDistance = readPositiveNumber;

/** A number in its plain written form, as the box and the preview show it. */
export function plainNumber(value: number): string {
  return String(value);
}

export function isShortCalibration(pixelDistance: number): boolean {
  return pixelDistance < SHORT_CALIBRATION_PX;
}

/** "250.0 px = 10 m" */
export function previewScaleText(pixelDistance: number, distance: number, unit: string): string {
  return `${fixed(pixelDistance, 1)} px = ${plainNumber(distance)} ${unit}`;
}

/** "25.00 px", the pixels per one unit */
export function previewUnitText(pixelDistance: number, distance: number): string {
  return `${fixed(pixelDistance / distance, 2)} px`;
}

/** The record the dialog confirms, its keys in the order the project file keeps. */
export function buildCalibration(
  pixelDistance: number,
  realDistance: number,
  unit: string,
  pointA: CanvasPoint,
  pointB: CanvasPoint,
): Calibration {
  return {
    pixelDistance,
    realDistance,
    unit,
    pointA: { x: pointA.x, y: pointA.y },
    pointB: { x: pointB.x, y: pointB.y },
    scaleFactor: pixelDistance / realDistance,
  };
}
