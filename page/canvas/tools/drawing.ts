// The drag tools (line, rectangle, circle, freehand): the press that begins a
// shape, the moves that drag it out (Shift constrains), the release that
// finishes it, and abandoning a drawing in progress.
import { Ellipse, Line, Polyline, Rect, type FabricObject } from 'fabric';
import { DEFAULT_FILL, DEFAULT_STROKE, type CanvasPoint } from '../../model';
import type { CanvasContext } from '../context';
import { applyHandling } from '../shapeObjects';
import { hideSnapIndicator, snapToNearest } from '../snapping';
import { finalizeShape } from './finalize';
import { addPolygonPoint } from './polygon';

/** A freehand drag keeps at most this many points; further moves are ignored. */
export const MAX_FREEHAND_POINTS = 5000;

// Drawn without a cached bitmap, like every shape drawing (see applyHandling).
// The outline keeps its width when the shape is scaled by its handles (see applyHandling).
const OUTLINE = { stroke: DEFAULT_STROKE, strokeWidth: 2, objectCaching: false, strokeUniform: true } as const;

function addDrawingObject(ctx: CanvasContext, obj: FabricObject): void {
  ctx.drawing.object = obj;
  ctx.canvas!.add(obj);
}

export function beginLine(ctx: CanvasContext, p: CanvasPoint): void {
  const line = new Line([p.x, p.y, p.x, p.y], { ...OUTLINE });
  applyHandling(line, 'line', false);
  addDrawingObject(ctx, line);
}

export function beginRectangle(ctx: CanvasContext, p: CanvasPoint): void {
  addDrawingObject(
    ctx,
    new Rect({
      ...OUTLINE,
      fill: DEFAULT_FILL,
      originX: 'left',
      originY: 'top',
      left: p.x,
      top: p.y,
      width: 0,
      height: 0,
    }),
  );
}

export function beginEllipse(ctx: CanvasContext, p: CanvasPoint): void {
  addDrawingObject(
    ctx,
    new Ellipse({
      ...OUTLINE,
      fill: DEFAULT_FILL,
      originX: 'center',
      originY: 'center',
      left: p.x,
      top: p.y,
      rx: 0,
      ry: 0,
    }),
  );
}

/** The press of a drawing tool: the snapped press point starts a shape of the current tool's kind. */
export function beginShapeDrawing(ctx: CanvasContext, pointer: CanvasPoint): void {
  const p = snapToNearest(ctx, pointer);
  ctx.drawing.isDrawing = true;
  ctx.drawing.startPoint = p;
  ctx.drawing.kind = ctx.currentTool;
  switch (ctx.drawing.kind) {
    case 'line':
      beginLine(ctx, p);
      break;
    case 'rectangle':
      beginRectangle(ctx, p);
      break;
    case 'circle':
      beginEllipse(ctx, p);
      break;
    case 'polygon':
      addPolygonPoint(ctx, p);
      break;
    case 'freehand':
      ctx.drawing.freehandPoints = [p];
      break;
    default:
      break;
  }
}

/** Shift: horizontal when the horizontal span is larger, otherwise vertical. */
export function updateLine(ctx: CanvasContext, q: CanvasPoint): void {
  const line = ctx.drawing.object;
  const s = ctx.drawing.startPoint;
  if (!(line instanceof Line) || !s) return;
  let end = q;
  if (ctx.drawing.shiftHeld) end = Math.abs(q.x - s.x) > Math.abs(q.y - s.y) ? { x: q.x, y: s.y } : { x: s.x, y: q.y };
  line.set({ x2: end.x, y2: end.y });
  refresh(ctx, line);
}

/** The press point is always one corner; Shift makes a square towards the pointer. */
export function updateRectangle(ctx: CanvasContext, q: CanvasPoint): void {
  const rect = ctx.drawing.object;
  const s = ctx.drawing.startPoint;
  if (!(rect instanceof Rect) || !s) return;
  let dx = q.x - s.x;
  let dy = q.y - s.y;
  if (ctx.drawing.shiftHeld) {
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
  refresh(ctx, rect);
}

/** The centre stays at the press point; Shift gives a circle through the pointer. */
export function updateEllipse(ctx: CanvasContext, q: CanvasPoint): void {
  const ellipse = ctx.drawing.object;
  const s = ctx.drawing.startPoint;
  if (!(ellipse instanceof Ellipse) || !s) return;
  const dx = q.x - s.x;
  const dy = q.y - s.y;
  const r = Math.sqrt(dx * dx + dy * dy);
  ellipse.set(ctx.drawing.shiftHeld ? { rx: r, ry: r } : { rx: Math.abs(dx), ry: Math.abs(dy) });
  refresh(ctx, ellipse);
}

function refresh(ctx: CanvasContext, obj: FabricObject): void {
  obj.setCoords();
  ctx.canvas!.requestRenderAll();
}

/** One preview polyline, made on first need and given a copy of the points on every move. */
export function updateFreehandPreview(ctx: CanvasContext): void {
  const canvas = ctx.canvas!;
  const points = ctx.drawing.freehandPoints.map((p) => ({ x: p.x, y: p.y }));
  if (points.length < 2) return;
  const preview = ctx.drawing.object;
  if (preview instanceof Polyline) {
    preview.set({ points });
    preview.setBoundingBox(true);
    preview.setCoords();
  } else {
    const line = new Polyline(points, { ...OUTLINE, fill: 'transparent' });
    applyHandling(line, 'freehand', false);
    addDrawingObject(ctx, line);
  }
  canvas.requestRenderAll();
}

/** A move while drawing: the snapped pointer updates the drawing of the kind begun at the press. */
export function continueShapeDrawing(ctx: CanvasContext, pointer: CanvasPoint): void {
  const q = snapToNearest(ctx, pointer);
  switch (ctx.drawing.kind) {
    case 'line':
      updateLine(ctx, q);
      break;
    case 'rectangle':
      updateRectangle(ctx, q);
      break;
    case 'circle':
      updateEllipse(ctx, q);
      break;
    case 'freehand':
      if (ctx.drawing.freehandPoints.length < MAX_FREEHAND_POINTS) {
        ctx.drawing.freehandPoints.push(q);
        updateFreehandPreview(ctx);
      }
      break;
    default:
      // a pending polygon follows no pointer
      break;
  }
}

/** The release of a drag tool: the shape is finished and the tool goes back to "select". */
export function endShapeDrawing(ctx: CanvasContext): void {
  ctx.drawing.isDrawing = false;
  if (ctx.drawing.object) finalizeShape(ctx);
  ctx.drawing.startPoint = null;
  ctx.drawing.object = null;
  ctx.drawing.freehandPoints = [];
  hideSnapIndicator(ctx);
  if (ctx.currentTool !== 'select') ctx.emit('toolChange', 'select');
}
