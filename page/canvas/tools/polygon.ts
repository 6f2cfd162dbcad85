// The click-built polygon: one snapped vertex per press, a dot per vertex and a
// dashed edge per consecutive pair as preview, closed only by finishPolygon.
import { Circle, Line } from 'fabric';
import { DEFAULT_STROKE, calculateArea, calculatePerimeter, type CanvasPoint, type PolygonShape } from '../../model';
import type { CanvasContext } from '../context';
import { buildShapeObject, setData } from '../shapeObjects';
import { cancelDrawing, removePolygonMarks } from './state';

const PREVIEW = { selectable: false, evented: false } as const;

function addMarks(ctx: CanvasContext, p: CanvasPoint, previous: CanvasPoint | undefined): void {
  const canvas = ctx.canvas!;
  const dot = new Circle({
    ...PREVIEW,
    left: p.x,
    top: p.y,
    radius: 4,
    originX: 'center',
    originY: 'center',
    fill: DEFAULT_STROKE,
    strokeWidth: 0,
  });
  ctx.drawing.polygonMarks.push(dot);
  canvas.add(dot);
  if (previous) {
    const edge = new Line([previous.x, previous.y, p.x, p.y], {
      ...PREVIEW,
      stroke: DEFAULT_STROKE,
      strokeWidth: 1,
      strokeDashArray: [5, 5],
    });
    ctx.drawing.polygonMarks.push(edge);
    canvas.add(edge);
  }
}

export function addPolygonPoint(ctx: CanvasContext, p: CanvasPoint): void {
  const previous = ctx.drawing.polygonPoints[ctx.drawing.polygonPoints.length - 1];
  ctx.drawing.polygonPoints.push(p);
  addMarks(ctx, p, previous);
  ctx.canvas!.requestRenderAll();
}

/**
 * Closes the pending polygon (below three vertices it is cancelled). Events:
 * `shapeSelect` null when something was selected, `shapesChange`,
 * `shapeCreate`, `toolChange` "select".
 */
export function finishPolygon(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const vertices = ctx.drawing.polygonPoints;
  if (vertices.length < 3) {
    cancelDrawing(ctx);
    return;
  }
  const f = ctx.scale();
  const points = vertices.map((p) => ({ x: p.x, y: p.y }));
  const area = calculateArea(points) / (f * f);
  const record = ctx.createShapeRecord<PolygonShape>('polygon', {
    points,
    closed: true,
    area,
    perimeter: calculatePerimeter(points, true) / f,
    measurement: area,
  });
  const polygon = buildShapeObject(record, f);
  if (!polygon) return;
  setData(polygon, record);
  removePolygonMarks(ctx);
  ctx.drawing.polygonPoints = [];
  ctx.drawing.isDrawing = false;
  canvas.add(polygon);
  canvas.discardActiveObject();
  canvas.renderAll();
  ctx.pushHistory();
  ctx.emit('shapeCreate', ctx.eventRecord(polygon));
  ctx.emit('toolChange', 'select');
}

/** Drops the last pending vertex; false unless the polygon tool is active with a vertex pending. */
export function undoLastPolygonPoint(ctx: CanvasContext): boolean {
  if (ctx.currentTool !== 'polygon' || ctx.drawing.polygonPoints.length === 0) return false;
  ctx.drawing.polygonPoints.pop();
  removePolygonMarks(ctx);
  ctx.drawing.polygonPoints.forEach((p, i) => addMarks(ctx, p, ctx.drawing.polygonPoints[i - 1]));
  ctx.canvas?.requestRenderAll();
  return true;
}
