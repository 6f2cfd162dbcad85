// The state of the drawing tools and the steps that end a drawing; only the
// modules of tools/ change it.
import type { FabricObject } from 'fabric';
import type { CanvasPoint, ToolId } from '../../model';
import type { CanvasContext } from '../context';

export class DrawingState {
  isDrawing = false;
  /** the tool id current at the press that began the drawing */
  kind: ToolId | null = null;
  startPoint: CanvasPoint | null = null;
  /** the object being dragged out (line, rectangle, ellipse, freehand preview) */
  object: FabricObject | null = null;
  polygonPoints: CanvasPoint[] = [];
  /** preview dots and dashed edges of the pending polygon */
  polygonMarks: FabricObject[] = [];
  freehandPoints: CanvasPoint[] = [];
  /** Shift constrains the line and the rectangle being drawn */
  shiftHeld = false;
}

/** Removes the preview marks, the only objects the polygon commands remove. */
export function removePolygonMarks(ctx: CanvasContext): void {
  const d = ctx.drawing;
  if (d.polygonMarks.length > 0) ctx.canvas?.remove(...d.polygonMarks);
  d.polygonMarks = [];
}

/**
 * Abandons the drawing in progress, a pending polygon included, and the
 * selection sweep that a drag draws along with it; no event.
 */
export function cancelDrawing(ctx: CanvasContext): void {
  const d = ctx.drawing;
  ctx.canvas?.endSweep();
  d.isDrawing = false;
  if (d.object) ctx.canvas?.remove(d.object);
  d.object = null;
  d.startPoint = null;
  removePolygonMarks(ctx);
  d.polygonPoints = [];
  d.freehandPoints = [];
  ctx.canvas?.requestRenderAll();
}

/** At tear-down: nothing of a drawing is kept for a surface that is gone. */
export function forgetDrawing(ctx: CanvasContext): void {
  const d = ctx.drawing;
  d.isDrawing = false;
  d.object = null;
  d.startPoint = null;
  d.polygonPoints = [];
  d.polygonMarks = [];
  d.freehandPoints = [];
}

export function setShiftHeld(ctx: CanvasContext, held: boolean): void {
  ctx.drawing.shiftHeld = held;
}
