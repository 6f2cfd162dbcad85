// Calibration picking (the next two clicks become the reference points, shown
// by marks) and installing a confirmed calibration, which rescales the values
// of the shapes already drawn.
import { Circle, Line } from 'fabric';
import { DEFAULT_STROKE, distance, measurementFor, type Calibration, type CanvasPoint, type Shape } from '../model';
import type { CanvasEditor } from './CanvasEditor';
import { jsonCopy } from './history';
import { setCursor } from './navigation';
import { dataOf, scaleOf, setData, shapeOf, type MarkerData } from './shapeObjects';

function addMark(ed: CanvasEditor, mark: Circle | Line): void {
  mark.set({ selectable: false, evented: false });
  setData(mark, { isCalibrationMarker: true });
  ed.canvas!.add(mark);
}

function addPointMark(ed: CanvasEditor, p: CanvasPoint): void {
  addMark(
    ed,
    new Circle({ left: p.x, top: p.y, radius: 6, originX: 'center', originY: 'center', fill: DEFAULT_STROKE, stroke: '#fff', strokeWidth: 2 }),
  );
}

export function removeCalibrationMarks(ed: CanvasEditor): void {
  const canvas = ed.canvas;
  if (!canvas) return;
  const marks = canvas.getObjects().filter((o) => (dataOf(o) as MarkerData | undefined)?.isCalibrationMarker === true);
  if (marks.length > 0) canvas.remove(...marks);
}

/** Picking on or off: point A forgotten, the marks removed, the cursor to match. */
function setPicking(ed: CanvasEditor, on: boolean): void {
  ed.calibrationMode = on;
  ed.calibrationPointA = null;
  setCursor(ed, on ? 'crosshair' : 'default');
  removeCalibrationMarks(ed);
  ed.canvas?.renderAll();
}

export function startCalibrationMode(ed: CanvasEditor): void {
  setPicking(ed, true);
}

export function cancelCalibrationMode(ed: CanvasEditor): void {
  setPicking(ed, false);
}

/** A primary press while picking: the raw pointer (never snapped) becomes point A, then point B. */
export function handleCalibrationClick(ed: CanvasEditor, p: CanvasPoint): void {
  const canvas = ed.canvas;
  if (!canvas) return;
  const a = ed.calibrationPointA;
  if (!a) {
    ed.calibrationPointA = p;
    addPointMark(ed, p);
    ed.emit('calibrationPoint', { point: 'A', coords: { x: p.x, y: p.y } });
  } else {
    addPointMark(ed, p);
    addMark(ed, new Line([a.x, a.y, p.x, p.y], { stroke: DEFAULT_STROKE, strokeWidth: 2, strokeDashArray: [5, 5] }));
    ed.emit('calibrationComplete', { pointA: { x: a.x, y: a.y }, pointB: { x: p.x, y: p.y }, pixelDistance: distance(a, p) });
    ed.calibrationMode = false;
    ed.calibrationPointA = null;
    setCursor(ed, 'default');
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
export function setCalibration(ed: CanvasEditor, next: Calibration): void {
  if (!isUsableScale(next)) {
    console.warn(`[Calibration] Refused a calibration with scale factor ${String(next.scaleFactor)}; the canvas keeps its scale`);
    return;
  }
  const previous = ed.calibration;
  ed.calibration = jsonCopy(next);
  const p = scaleOf(previous);
  if (p === next.scaleFactor) return;
  const r = p / next.scaleFactor;
  const unit = next.unit;
  for (const obj of ed.shapeObjects()) rescaleRecord(shapeOf(obj)!, r, unit);
  for (const snapshot of ed.history.snapshots) for (const shape of snapshot) rescaleRecord(shape, r, unit);
  if (ed.clipboard) rescaleRecord(ed.clipboard.record, r, unit);
  ed.canvas?.renderAll();
}
