// Calibration picking (the next two clicks become the reference points, shown
// by marks) and installing a confirmed calibration, which rescales the values
// of the shapes already drawn.
import { Circle, Line } from 'fabric';
import { DEFAULT_STROKE, distance, jsonCopy, measurementFor, type Calibration, type CanvasPoint, type Shape } from '../model';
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
    new Circle({ left: p.x, top: p.y, radius: 6, originX: 'center', originY: 'center', fill: DEFAULT_STROKE, stroke: '#fff', strokeWidth: 2 }),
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
    ctx.emit('calibrationComplete', { pointA: { x: a.x, y: a.y }, pointB: { x: p.x, y: p.y }, pixelDistance: distance(a, p) });
    picking.picking = false;
    picking.pointA = null;
    setCursor(ctx, 'default');
  }
  canvas.renderAll();
}

/** `value`, or `fallback` when it is 0 or missing, or 0. */
function valueOr(value: number | undefined, fallback: number | undefined): number {
  return (value || fallback) ?? 0;
}

/**
 * Rescales one record in place from one scale to another: lengths × r, areas
 * × r², `measurement` by the measurement rule, and the new unit. Positions are
 * canvas pixels and stay.
 */
export function rescaleRecord(shape: Shape, r: number, unit: string): void {
  switch (shape.type) {
    case 'line':
      shape.length = valueOr(shape.length, shape.measurement) * r;
      shape.measurement = shape.length;
      break;
    case 'freehand':
      shape.measurement = (shape.measurement ?? 0) * r;
      shape.perimeter = shape.measurement;
      break;
    case 'rectangle':
    case 'circle':
    case 'polygon':
      if (shape.type === 'rectangle') {
        shape.width *= r;
        shape.height *= r;
      } else if (shape.type === 'circle') {
        shape.radiusX *= r;
        shape.radiusY *= r;
      }
      shape.perimeter = (shape.perimeter ?? 0) * r;
      shape.area = valueOr(shape.area, shape.measurement) * r * r;
      shape.measurement = measurementFor(shape);
      break;
    default:
      return;
  }
  shape.unit = unit;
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
    console.warn(`[Calibration] Refused a calibration with scale factor ${String(next.scaleFactor)}; the canvas keeps its scale`);
    return;
  }
  const previous = ctx.calibration;
  replaceCalibration(ctx, next);
  const p = scaleOf(previous);
  if (p === next.scaleFactor) return;
  const r = p / next.scaleFactor;
  const unit = next.unit;
  for (const obj of ctx.shapeObjects()) rescaleRecord(shapeOf(obj)!, r, unit);
  ctx.history.forEachShape((shape) => rescaleRecord(shape, r, unit));
  ctx.clipboard.forEachRecord((shape) => rescaleRecord(shape, r, unit));
  ctx.canvas?.renderAll();
}
