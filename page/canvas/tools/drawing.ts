// The drag tools (line, rectangle, circle, freehand): the press that begins a
// shape, the moves that drag it out (Shift constrains), the release that
// finishes it, and abandoning a drawing in progress.
import { Ellipse, Line, Polyline, Rect, type FabricObject } from 'fabric';
import { DEFAULT_FILL, DEFAULT_STROKE, type CanvasPoint } from '../../model';
import type { CanvasEditor } from '../CanvasEditor';
import { applyHandling } from '../shapeObjects';
import { hideSnapIndicator, snapToNearest } from '../snapping';
import { finalizeShape } from './finalize';
import { addPolygonPoint, removePolygonMarks } from './polygon';

/** A freehand drag keeps at most this many points; further moves are ignored. */
export const MAX_FREEHAND_POINTS = 5000;

// Drawn without a cached bitmap, like every shape drawing (see applyHandling).
const OUTLINE = { stroke: DEFAULT_STROKE, strokeWidth: 2, objectCaching: false } as const;

function addDrawingObject(ed: CanvasEditor, obj: FabricObject): void {
  ed.drawingObject = obj;
  ed.canvas!.add(obj);
}

export function beginLine(ed: CanvasEditor, p: CanvasPoint): void {
  const line = new Line([p.x, p.y, p.x, p.y], { ...OUTLINE });
  applyHandling(line, 'line', false);
  addDrawingObject(ed, line);
}

export function beginRectangle(ed: CanvasEditor, p: CanvasPoint): void {
  addDrawingObject(
    ed,
    new Rect({ ...OUTLINE, fill: DEFAULT_FILL, originX: 'left', originY: 'top', left: p.x, top: p.y, width: 0, height: 0 }),
  );
}

export function beginEllipse(ed: CanvasEditor, p: CanvasPoint): void {
  addDrawingObject(
    ed,
    new Ellipse({ ...OUTLINE, fill: DEFAULT_FILL, originX: 'center', originY: 'center', left: p.x, top: p.y, rx: 0, ry: 0 }),
  );
}

/** The press of a drawing tool: the snapped press point starts a shape of the current tool's kind. */
export function beginShapeDrawing(ed: CanvasEditor, pointer: CanvasPoint): void {
  const p = snapToNearest(ed, pointer);
  ed.isDrawing = true;
  ed.startPoint = p;
  ed.drawingKind = ed.currentTool;
  switch (ed.drawingKind) {
    case 'line':
      beginLine(ed, p);
      break;
    case 'rectangle':
      beginRectangle(ed, p);
      break;
    case 'circle':
      beginEllipse(ed, p);
      break;
    case 'polygon':
      addPolygonPoint(ed, p);
      break;
    case 'freehand':
      ed.freehandPoints = [p];
      break;
    default:
      break;
  }
}

/** Shift: horizontal when the horizontal span is larger, otherwise vertical. */
export function updateLine(ed: CanvasEditor, q: CanvasPoint): void {
  const line = ed.drawingObject;
  const s = ed.startPoint;
  if (!(line instanceof Line) || !s) return;
  let end = q;
  if (ed.shiftHeld) end = Math.abs(q.x - s.x) > Math.abs(q.y - s.y) ? { x: q.x, y: s.y } : { x: s.x, y: q.y };
  line.set({ x2: end.x, y2: end.y });
  refresh(ed, line);
}

/** The press point is always one corner; Shift makes a square towards the pointer. */
export function updateRectangle(ed: CanvasEditor, q: CanvasPoint): void {
  const rect = ed.drawingObject;
  const s = ed.startPoint;
  if (!(rect instanceof Rect) || !s) return;
  let dx = q.x - s.x;
  let dy = q.y - s.y;
  if (ed.shiftHeld) {
    const side = Math.max(Math.abs(dx), Math.abs(dy));
    dx = dx < 0 ? -side : side;
    dy = dy < 0 ? -side : side;
  }
  rect.set({
    left: dx < 0 ? s.x - Math.abs(dx) : s.x,
    top: dy < 0 ? s.y - Math.abs(dy) : s.y,
    width: Math.abs(dx),
    height: Math.abs(dy),
  });
  refresh(ed, rect);
}

/** The centre stays at the press point; Shift gives a circle through the pointer. */
export function updateEllipse(ed: CanvasEditor, q: CanvasPoint): void {
  const ellipse = ed.drawingObject;
  const s = ed.startPoint;
  if (!(ellipse instanceof Ellipse) || !s) return;
  const dx = q.x - s.x;
  const dy = q.y - s.y;
  const r = Math.sqrt(dx * dx + dy * dy);
  ellipse.set(ed.shiftHeld ? { rx: r, ry: r } : { rx: Math.abs(dx), ry: Math.abs(dy) });
  refresh(ed, ellipse);
}

function refresh(ed: CanvasEditor, obj: FabricObject): void {
  obj.setCoords();
  ed.canvas!.requestRenderAll();
}

/** One preview polyline, made on first need and given a copy of the points on every move. */
export function updateFreehandPreview(ed: CanvasEditor): void {
  const canvas = ed.canvas!;
  const points = ed.freehandPoints.map((p) => ({ x: p.x, y: p.y }));
  if (points.length < 2) return;
  const preview = ed.drawingObject;
  if (preview instanceof Polyline) {
    preview.set({ points });
    preview.setBoundingBox(true);
    preview.setCoords();
  } else {
    const line = new Polyline(points, { ...OUTLINE, fill: 'transparent' });
    applyHandling(line, 'freehand', false);
    addDrawingObject(ed, line);
  }
  canvas.requestRenderAll();
}

/** A move while drawing: the snapped pointer updates the drawing of the kind begun at the press. */
export function continueShapeDrawing(ed: CanvasEditor, pointer: CanvasPoint): void {
  const q = snapToNearest(ed, pointer);
  switch (ed.drawingKind) {
    case 'line':
      updateLine(ed, q);
      break;
    case 'rectangle':
      updateRectangle(ed, q);
      break;
    case 'circle':
      updateEllipse(ed, q);
      break;
    case 'freehand':
      if (ed.freehandPoints.length < MAX_FREEHAND_POINTS) {
        ed.freehandPoints.push(q);
        updateFreehandPreview(ed);
      }
      break;
    default:
      // a pending polygon follows no pointer
      break;
  }
}

/** The release of a drag tool: the shape is finished and the tool goes back to "select". */
export function endShapeDrawing(ed: CanvasEditor): void {
  ed.isDrawing = false;
  if (ed.drawingObject) finalizeShape(ed);
  ed.startPoint = null;
  ed.drawingObject = null;
  ed.freehandPoints = [];
  hideSnapIndicator(ed);
  if (ed.currentTool !== 'select') ed.emit('toolChange', 'select');
}

/** Abandons the drawing in progress, a pending polygon included; no event. */
export function cancelDrawing(ed: CanvasEditor): void {
  ed.isDrawing = false;
  if (ed.drawingObject) ed.canvas?.remove(ed.drawingObject);
  ed.drawingObject = null;
  ed.startPoint = null;
  removePolygonMarks(ed);
  ed.polygonPoints = [];
  ed.freehandPoints = [];
  ed.canvas?.requestRenderAll();
}
