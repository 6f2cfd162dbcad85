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
import type { CanvasEditor } from '../CanvasEditor';
import { buildShapeObject, readObjectGeometry, scaleOf, setData } from '../shapeObjects';

/** Radii whose real values differ by less than this count as a circle. */
const ROUND_TOLERANCE = 0.01;

function lineRecord(ed: CanvasEditor, obj: Line, f: number): LineShape {
  const probe = { type: 'line' } as Shape;
  const { start, end } = readObjectGeometry(probe, obj) as { start: LineShape['start']; end: LineShape['end'] };
  const length = distance(start, end) / f;
  return ed.createShapeRecord<LineShape>('line', { start, end, length, measurement: length });
}

function rectangleRecord(ed: CanvasEditor, obj: Rect, f: number): RectangleShape {
  const width = (obj.width * obj.scaleX) / f;
  const height = (obj.height * obj.scaleY) / f;
  const area = width * height;
  return ed.createShapeRecord<RectangleShape>('rectangle', {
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

function circleRecord(ed: CanvasEditor, obj: Ellipse, f: number): CircleShape {
  const c = obj.getCenterPoint();
  const radiusX = (obj.rx * obj.scaleX) / f;
  const radiusY = (obj.ry * obj.scaleY) / f;
  const round = Math.abs(radiusX - radiusY) < ROUND_TOLERANCE;
  const area = Math.PI * radiusX * radiusY;
  return ed.createShapeRecord<CircleShape>('circle', {
    center: { x: c.x, y: c.y },
    radiusX,
    radiusY,
    isEllipse: !round,
    area,
    perimeter: round ? 2 * Math.PI * radiusX : 2 * Math.PI * Math.sqrt((radiusX * radiusX + radiusY * radiusY) / 2),
    measurement: area,
  });
}

function freehandRecord(ed: CanvasEditor, f: number): FreehandShape {
  const points = simplifyPath(ed.freehandPoints, 2).map((p) => ({ x: p.x, y: p.y }));
  return ed.createShapeRecord<FreehandShape>('freehand', {
    points,
    path: pointsToPath(points),
    measurement: calculatePerimeter(points, false) / f,
    fillColor: 'transparent',
  });
}

/**
 * Finishes the drawing object of the kind being drawn. Events, in this order:
 * `shapesChange` (the history step), `shapeUpdate`, `shapeCreate`.
 */
export function finalizeShape(ed: CanvasEditor): void {
  const canvas = ed.canvas;
  let obj: FabricObject | null = ed.drawingObject;
  if (!canvas || !obj) return;
  const f = scaleOf(ed.calibration);
  let record: Shape;
  if (ed.drawingKind === 'line' && obj instanceof Line) record = lineRecord(ed, obj, f);
  else if (ed.drawingKind === 'rectangle' && obj instanceof Rect) record = rectangleRecord(ed, obj, f);
  else if (ed.drawingKind === 'circle' && obj instanceof Ellipse) record = circleRecord(ed, obj, f);
  else if (ed.drawingKind === 'freehand') {
    record = freehandRecord(ed, f);
    // the preview polyline gives way to the path drawn from the record
    const path = buildShapeObject(record, f);
    if (!path) return;
    canvas.remove(obj);
    canvas.add(path);
    obj = path;
    ed.drawingObject = path;
  } else return;
  setData(obj, record);
  const unfilled = record.type === 'line' || record.type === 'freehand';
  obj.set({ fill: unfilled ? 'transparent' : record.fillColor, stroke: record.strokeColor });
  obj.setCoords();
  ed.pushHistory();
  ed.emit('shapeUpdate', ed.eventRecord(obj));
  ed.emit('shapeCreate', ed.eventRecord(obj));
  canvas.requestRenderAll();
}
