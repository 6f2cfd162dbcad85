// Calibration picking (the next two clicks become the reference points, shown
// by marks) and installing a confirmed calibration, which rescales the values
// of the shapes already drawn.
import { Circle, Line } from 'fabric';
import {
  DEFAULT_STROKE,
  DEFAULT_UNIT,
  distance,
  jsonCopy,
  rescaleRecord,
  type Calibration,
  type CanvasPoint,
  type Shape,
} from '../model';
import type { CanvasContext } from './context';
import { setCursor } from './navigation';
import { dataOf, scaleOf, setData, shapeOf, type MarkerData } from './shapeObjects';

/** The calibration the canvas measures with, and the two-click point picking. */
export class CalibrationState {
  current: Calibration | null = null;
  /** picking the two reference points */
  picking = false;
  /** the first picked point, until the second */
  pointA: CanvasPoint | null = null;
}

/** Replaces the current calibration as it is (a copy): nothing is rescaled, no event. */
export function replaceCalibration(ctx: CanvasContext, calibration: Calibration | null): void {
  ctx.calibrationState.current = calibration ? jsonCopy(calibration) : null;
}

function addMark(ctx: CanvasContext, mark: Circle | Line): void {
  mark.set({ selectable: false, evented: false });
  setData(mark, { isCalibrationMarker: true });
  ctx.canvas!.add(mark);
}

function addPointMark(ctx: CanvasContext, p: CanvasPoint): void {
  addMark(
    ctx,
    new Circle({
      left: p.x,
      top: p.y,
      radius: 6,
      originX: 'center',
      originY: 'center',
      fill: DEFAULT_STROKE,
      stroke: '#fff',
      strokeWidth: 2,
    }),
  );
}

export function removeCalibrationMarks(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const marks = canvas.getObjects().filter((o) => (dataOf(o) as MarkerData | undefined)?.isCalibrationMarker === true);
  if (marks.length > 0) canvas.remove(...marks);
}

/** Picking on or off: point A forgotten, the marks removed, the cursor to match. */
function setPicking(ctx: CanvasContext, on: boolean): void {
  ctx.calibrationState.picking = on;
  ctx.calibrationState.pointA = null;
  setCursor(ctx, on ? 'crosshair' : 'default');
  removeCalibrationMarks(ctx);
  ctx.canvas?.renderAll();
}

export function startCalibrationMode(ctx: CanvasContext): void {
  setPicking(ctx, true);
}

export function cancelCalibrationMode(ctx: CanvasContext): void {
  setPicking(ctx, false);
}

/** A primary press while picking: the raw pointer (never snapped) becomes point A, then point B. */
export function handleCalibrationClick(ctx: CanvasContext, p: CanvasPoint): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const picking = ctx.calibrationState;
  const a = picking.pointA;
  if (!a) {
    picking.pointA = p;
    addPointMark(ctx, p);
    ctx.emit('calibrationPoint', { point: 'A', coords: { x: p.x, y: p.y } });
  } else {
    addPointMark(ctx, p);
    addMark(ctx, new Line([a.x, a.y, p.x, p.y], { stroke: DEFAULT_STROKE, strokeWidth: 2, strokeDashArray: [5, 5] }));
    ctx.emit('calibrationComplete', {
      pointA: { x: a.x, y: a.y },
      pointB: { x: p.x, y: p.y },
      pixelDistance: distance(a, p),
    });
    picking.picking = false;
    picking.pointA = null;
    setCursor(ctx, 'default');
  }
  canvas.renderAll();
}

/**
 * Records measured at `measuredAt` pixels per unit, rescaled in place to the
 * scale now in force (factor 1 and "m" without a calibration); their positions
 * stay, so their drawings are rebuilt as they were shown.
 */
export function toCurrentScale(ctx: CanvasContext, shapes: readonly Shape[], measuredAt: number): void {
  const scale = ctx.scale();
  if (measuredAt === scale) return;
  const unit = ctx.calibration?.unit ?? DEFAULT_UNIT;
  for (const shape of shapes) rescaleRecord(shape, measuredAt / scale, unit);
}

/** Whether a calibration's scale factor can measure anything: positive and finite. */
export function isUsableScale(cal: Calibration): boolean {
  return typeof cal.scaleFactor === 'number' && Number.isFinite(cal.scaleFactor) && cal.scaleFactor > 0;
}

/**
 * Installs `next` and rescales every shape record from the previous scale (1
 * without one) by r = previous / new. The stored history snapshots and the
 * clipboard record are rescaled alike, so that an undo, redo or paste after the
 * rescale rebuilds every drawing at the size it has now. A scale factor that
 * is 0, negative or not finite (two picks on one point) is refused: nothing
 * changes and the console says why. No event, no history step.
 */
export function setCalibration(ctx: CanvasContext, next: Calibration): void {
  if (!isUsableScale(next)) {
    console.warn(
      `[Calibration] Refused a calibration with scale factor ${String(next.scaleFactor)}; the canvas keeps its scale`,
    );
    return;
  }
  const previous = ctx.calibration;
  replaceCalibration(ctx, next);
  const p = scaleOf(previous);
  const unit = next.unit;
  const rescale = (shape: Shape, r: number) => rescaleRecord(shape, r, unit);
  // the steps to undo and redo and the clipboard, each from the factor it was measured at
  ctx.history.rescaleTo(next.scaleFactor, rescale);
  ctx.clipboard.rescaleTo(next.scaleFactor, rescale);
  if (p === next.scaleFactor) return;
  for (const obj of ctx.shapeObjects()) rescale(shapeOf(obj)!, p / next.scaleFactor);
  ctx.canvas?.renderAll();
}
