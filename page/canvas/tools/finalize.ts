// Turning a finished drag into a shape record: measured at the current scale,
// attached to its drawing, recorded as one history step and reported.
import { Ellipse, Line, Rect, type FabricObject } from 'fabric';
import {
  calculatePerimeter,
  distance,
  pointsToPath,
  simplifyPath,
  type CircleShape,
  type FreehandShape,
  type LineShape,
  type RectangleShape,
  type Shape,
} from '../../model';
import type { CanvasContext } from '../context';
import { buildShapeObject, readObjectGeometry, setData } from '../shapeObjects';
import { snapPointsChanged } from '../snapping';

/** Radii whose real values differ by less than this count as a circle. */
const ROUND_TOLERANCE = 0.01;

function lineRecord(ctx: CanvasContext, obj: Line, f: number): LineShape {
  const probe = { type: 'line' } as Shape;
  const { start, end } = readObjectGeometry(probe, obj) as { start: LineShape['start']; end: LineShape['end'] };
  const length = distance(start, end) / f;
  return ctx.createShapeRecord<LineShape>('line', { start, end, length, measurement: length });
}

function rectangleRecord(ctx: CanvasContext, obj: Rect, f: number): RectangleShape {
  const width = (obj.width * obj.scaleX) / f;
  const height = (obj.height * obj.scaleY) / f;
  const area = width * height;
  return ctx.createShapeRecord<RectangleShape>('rectangle', {
    x: obj.left,
    y: obj.top,
    width,
    height,
    rotation: obj.angle || 0,
    area,
    perimeter: 2 * (width + height),
    measurement: area,
  });
}

function circleRecord(ctx: CanvasContext, obj: Ellipse, f: number): CircleShape {
  const c = obj.getCenterPoint();
  const radiusX = (obj.rx * obj.scaleX) / f;
  const radiusY = (obj.ry * obj.scaleY) / f;
  const round = Math.abs(radiusX - radiusY) < ROUND_TOLERANCE;
  const area = Math.PI * radiusX * radiusY;
  return ctx.createShapeRecord<CircleShape>('circle', {
    center: { x: c.x, y: c.y },
    radiusX,
    radiusY,
    isEllipse: !round,
    area,
    perimeter: round ? 2 * Math.PI * radiusX : 2 * Math.PI * Math.sqrt((radiusX * radiusX + radiusY * radiusY) / 2),
    measurement: area,
  });
}

function freehandRecord(ctx: CanvasContext, f: number): FreehandShape {
  const points = simplifyPath(ctx.drawing.freehandPoints, 2).map((p) => ({ x: p.x, y: p.y }));
  return ctx.createShapeRecord<FreehandShape>('freehand', {
    points,
    path: pointsToPath(points),
    measurement: calculatePerimeter(points, false) / f,
    fillColor: 'transparent',
  });
}

/**
 * Finishes the drawing object of the kind being drawn, which ends selected
 * alone and reported. Events, in this order: `shapesChange` (the history step),
 * `shapeUpdate`, `shapeCreate`, `shapeSelect` with the new record.
 */
export function finalizeShape(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  let obj: FabricObject | null = ctx.drawing.object;
  if (!canvas || !obj) return;
  // The surface's own release has selected what the drag swept: the new object,
  // alone or with the shapes it crossed. That selection is dropped without a
  // report, so the object stands on the canvas by itself (its position in canvas
  // pixels, not relative to a multiple selection) until it is selected below.
  const active = canvas.getActiveObject();
  if (active && (active === obj || obj.group === active)) canvas._discardActiveObject();
  const f = ctx.scale();
  let record: Shape;
  if (ctx.drawing.kind === 'line' && obj instanceof Line) record = lineRecord(ctx, obj, f);
  else if (ctx.drawing.kind === 'rectangle' && obj instanceof Rect) record = rectangleRecord(ctx, obj, f);
  else if (ctx.drawing.kind === 'circle' && obj instanceof Ellipse) record = circleRecord(ctx, obj, f);
  else if (ctx.drawing.kind === 'freehand') {
    record = freehandRecord(ctx, f);
    // the preview polyline gives way to the path drawn from the record
    const path = buildShapeObject(record, f);
    if (!path) return;
    canvas.remove(obj);
    canvas.add(path);
    obj = path;
    ctx.drawing.object = path;
  } else return;
  setData(obj, record);
  const unfilled = record.type === 'line' || record.type === 'freehand';
  obj.set({ fill: unfilled ? 'transparent' : record.fillColor, stroke: record.strokeColor });
  obj.setCoords();
  // no longer the drawing in progress: from now on it offers its points
  snapPointsChanged(ctx, obj);
  ctx.pushHistory();
  ctx.emit('shapeUpdate', ctx.eventRecord(obj));
  ctx.emit('shapeCreate', ctx.eventRecord(obj));
  // selected alone: highlighted and reported like any selection
  canvas.setActiveObject(obj);
  canvas.requestRenderAll();
}
