// The click-built polygon: one snapped vertex per press, a dot per vertex and a
// dashed edge per consecutive pair as preview, closed only by finishPolygon.
import { Circle, Line } from 'fabric';
import { DEFAULT_STROKE, calculateArea, calculatePerimeter, type CanvasPoint, type PolygonShape } from '../../model';
import type { CanvasEditor } from '../CanvasEditor';
import { buildShapeObject, scaleOf, setData } from '../shapeObjects';
import { cancelDrawing } from './drawing';

const PREVIEW = { selectable: false, evented: false } as const;

function addMarks(ed: CanvasEditor, p: CanvasPoint, previous: CanvasPoint | undefined): void {
  const canvas = ed.canvas!;
  const dot = new Circle({ ...PREVIEW, left: p.x, top: p.y, radius: 4, originX: 'center', originY: 'center', fill: DEFAULT_STROKE, strokeWidth: 0 });
  ed.polygonMarks.push(dot);
  canvas.add(dot);
  if (previous) {
    const edge = new Line([previous.x, previous.y, p.x, p.y], {
      ...PREVIEW,
      stroke: DEFAULT_STROKE,
      strokeWidth: 1,
      strokeDashArray: [5, 5],
    });
    ed.polygonMarks.push(edge);
    canvas.add(edge);
  }
}

/** Removes the preview marks, the only objects the polygon commands remove. */
export function removePolygonMarks(ed: CanvasEditor): void {
  if (ed.polygonMarks.length > 0) ed.canvas?.remove(...ed.polygonMarks);
  ed.polygonMarks = [];
}

export function addPolygonPoint(ed: CanvasEditor, p: CanvasPoint): void {
  const previous = ed.polygonPoints[ed.polygonPoints.length - 1];
  ed.polygonPoints.push(p);
  addMarks(ed, p, previous);
  ed.canvas!.requestRenderAll();
}

/**
 * Closes the pending polygon (below three vertices it is cancelled). Events:
 * `shapeSelect` null when something was selected, `shapesChange`,
 * `shapeCreate`, `toolChange` "select".
 */
export function finishPolygon(ed: CanvasEditor): void {
  const canvas = ed.canvas;
  if (!canvas) return;
  const vertices = ed.polygonPoints;
  if (vertices.length < 3) {
    cancelDrawing(ed);
    return;
  }
  const f = scaleOf(ed.calibration);
  const points = vertices.map((p) => ({ x: p.x, y: p.y }));
  const area = calculateArea(points) / (f * f);
  const record = ed.createShapeRecord<PolygonShape>('polygon', {
    points,
    closed: true,
    area,
    perimeter: calculatePerimeter(points, true) / f,
    measurement: area,
  });
  const polygon = buildShapeObject(record, f);
  if (!polygon) return;
  setData(polygon, record);
  removePolygonMarks(ed);
  ed.polygonPoints = [];
  ed.isDrawing = false;
  canvas.add(polygon);
  canvas.discardActiveObject();
  canvas.renderAll();
  ed.pushHistory();
  ed.emit('shapeCreate', ed.eventRecord(polygon));
  ed.emit('toolChange', 'select');
}

/** Drops the last pending vertex; false unless the polygon tool is active with a vertex pending. */
export function undoLastPolygonPoint(ed: CanvasEditor): boolean {
  if (ed.currentTool !== 'polygon' || ed.polygonPoints.length === 0) return false;
  ed.polygonPoints.pop();
  removePolygonMarks(ed);
  ed.polygonPoints.forEach((p, i) => addMarks(ed, p, ed.polygonPoints[i - 1]));
  ed.canvas?.requestRenderAll();
  return true;
}
