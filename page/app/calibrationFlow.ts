// The calibration flow: the controller arms the canvas's point picking, keeps
// the two points it reports, shows the dialog and installs the confirmed
// calibration on the current page and on the canvas. The functions take the
// controller through the few fields they use, so a test can hand them a fake.
import type { Calibration, CalibrationCompleteDetail, CanvasPoint, Project, Shape } from '../model';
import { distance, jsonCopy, rescaleRecord, unitOf } from '../model';

export interface CalibrationPoints {
  a: CanvasPoint | null;
  b: CanvasPoint | null;
}

/** The canvas operations the flow drives. */
export interface CalibrationCanvas {
  startCalibrationMode(): void;
  cancelCalibrationMode(): void;
  setCalibration(calibration: Calibration): void;
}

/** The controller state and helper the flow reads and writes. */
export interface CalibrationController {
  currentProject: Project | null | undefined;
  activePageIndex: number;
  canvasEditor: CalibrationCanvas | null | undefined;
  isCalibrating: boolean;
  calibrationPoints: CalibrationPoints;
  showCalibrationModal: boolean;
  selectedShape: Shape | null | undefined;
  showToast(text: string): void;
  /** takes the page's shapes back from the canvas (the snapshot rule) */
  takeSnapshot(): void;
}

export interface CalibrationPointDetail {
  point: string;
  coords: CanvasPoint;
}

export type { CalibrationCompleteDetail };

export const MSG_CALIBRATION_START = 'Click 2 points on known distance';
export const MSG_POINT_A_SET = 'Point A set. Click Point B.';
export const MSG_CALIBRATED = 'Scale calibrated';
export const MSG_SAME_POINTS =
  'Calibration not applied: both points are on the same spot. Click Calibrate to pick two points.';
export const MSG_BAD_DISTANCE = 'Calibration not applied: the distance must be a number greater than 0.';
export const MSG_EXTREME_DISTANCE =
  'Calibration not applied: at that distance the measurements would be too large or too small for numbers.';

const FALLBACK_A: CanvasPoint = { x: 0, y: 0 };
const FALLBACK_B: CanvasPoint = { x: 100, y: 0 };
const FALLBACK_PIXEL_DISTANCE = 100;

export function startCalibration(app: CalibrationController): void {
  app.isCalibrating = true;
  app.calibrationPoints = { a: null, b: null };
  app.showToast(MSG_CALIBRATION_START);
  app.canvasEditor?.startCalibrationMode();
}

export function handleCalibrationPoint(app: CalibrationController, detail: CalibrationPointDetail): void {
  if (detail.point !== 'A') return;
  app.calibrationPoints = { a: detail.coords, b: app.calibrationPoints.b };
  app.showToast(MSG_POINT_A_SET);
}

/** Keeps both points and shows the dialog; it measures the distance from the points itself. */
export function handleCalibrationComplete(app: CalibrationController, detail: CalibrationCompleteDetail): void {
  app.calibrationPoints = { a: detail.pointA, b: detail.pointB };
  app.showCalibrationModal = true;
}

/** The dialog's inputs, built from the kept points (with fixed stand-ins while a point is missing). */
export function calibrationDialogProps(points: CalibrationPoints): {
  pixelDistance: number;
  pointA: CanvasPoint;
  pointB: CanvasPoint;
} {
  const { a, b } = points;
  return {
    pixelDistance: a && b ? distance(a, b) : FALLBACK_PIXEL_DISTANCE,
    pointA: a ?? FALLBACK_A,
    pointB: b ?? FALLBACK_B,
  };
}

const isPositive = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;

/**
 * Why a confirmed record cannot become a scale, or null when it can. Two picks
 * on one spot give a pixel distance of 0, and every value measured with the
 * resulting scale factor of 0 would become infinite.
 */
export function calibrationProblem(calibration: Calibration): string | null {
  if (!isPositive(calibration.pixelDistance)) return MSG_SAME_POINTS;
  if (!isPositive(calibration.realDistance)) return MSG_BAD_DISTANCE;
  // an area is pixels squared divided by the square of the scale factor: where
  // that square or its inverse is no longer a number, no area can be measured
  const sf = calibration.scaleFactor;
  if (!isPositive(sf) || !isPositive(sf * sf) || !isPositive(1 / (sf * sf))) return MSG_EXTREME_DISTANCE;
  return null;
}

/**
 * Whether the shapes, rescaled by `ratio` (old scale factor / new), keep every
 * value that is a finite number now a finite number. A value that overflowed
 * would stay infinite through every later calibration: it would be lost.
 */
export function rescaleKeepsValues(shapes: readonly Shape[], ratio: number): boolean {
  return shapes.every((shape) => {
    const before = shape as unknown as Record<string, unknown>;
    const after = jsonCopy(shape);
    rescaleRecord(after, ratio, unitOf(shape));
    return Object.entries(after as unknown as Record<string, unknown>).every(
      ([key, value]) => typeof before[key] !== 'number' || !Number.isFinite(before[key]) || Number.isFinite(value),
    );
  });
}

/** The scale factor the page's shapes are measured at: its calibration's, or 1 without a usable one. */
function measuredAt(calibration: Calibration | null | undefined): number {
  return calibration && isPositive(calibration.scaleFactor) ? calibration.scaleFactor : 1;
}

/**
 * Stores the confirmed record as the current page's calibration and hands it
 * to the canvas, which rescales the shapes already drawn. The unsaved mark and
 * the kept points stay as they are. A record that cannot be a scale is
 * refused: nothing is stored, the flow ends and the message says why.
 */
export function applyCalibration(app: CalibrationController, calibration: Calibration): void {
  const page = app.currentProject?.pages[app.activePageIndex];
  if (!page) return;
  // the page's records follow the canvas through its history steps and the snapshot after each rescale
  let problem = calibrationProblem(calibration);
  if (problem === null && !rescaleKeepsValues(page.shapes, measuredAt(page.calibration) / calibration.scaleFactor)) {
    problem = MSG_EXTREME_DISTANCE;
  }
  if (problem !== null) {
    cancelCalibration(app);
    app.showToast(problem);
    return;
  }
  page.calibration = calibration;
  app.canvasEditor?.setCalibration(calibration);
  // The rescale changes every record on the canvas without an event; take them
  // back at once so that the layer panel and the status bar never show values
  // at the old scale next to a page that has the new one.
  app.takeSnapshot();
  const selectedId = app.selectedShape?.id;
  if (selectedId !== undefined) {
    app.selectedShape = page.shapes.find((s) => s.id === selectedId) ?? app.selectedShape;
  }
  app.showCalibrationModal = false;
  app.isCalibrating = false;
  app.showToast(MSG_CALIBRATED);
}

/** The dialog's close: only the dialog goes; the flow stays armed with its points and marks. */
export function closeCalibrationDialog(app: CalibrationController): void {
  app.showCalibrationModal = false;
}

/**
 * Ends the flow: picking stops, the points and the canvas's marks go. A dialog
 * still shown goes too, since without its points it could only confirm the
 * stand-in distance of 100 px.
 */
export function cancelCalibration(app: CalibrationController): void {
  app.isCalibrating = false;
  app.calibrationPoints = { a: null, b: null };
  app.showCalibrationModal = false;
  app.canvasEditor?.cancelCalibrationMode();
}
