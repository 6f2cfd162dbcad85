// The view: wheel zoom about the cursor, panning, fit, reset and a chosen level.
// The view transform is always [zoom, 0, 0, zoom, tx, ty]; stored coordinates
// never change. Every change replaces fabric's viewport transform as a whole,
// which also moves picking, handles and hit areas with the view.
import type { TMat2D } from 'fabric';
import type { CanvasContext } from './context';

/** The view: zoom (always the view transform's scale), Space held and a pan in progress. */
export class ViewState {
  zoom = 1;
  spaceHeld = false;
  isPanning = false;
  /** last pan point in the window's client pixels */
  lastPanPoint: { x: number; y: number } | null = null;
}

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 12;

export function clampZoom(z: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

/**
 * Installs a view transform; fabric queues one coalesced redraw for it, and
 * `immediate` redraws at once as well. A step of a continuous gesture (wheel,
 * pan) shows the scene's bitmap moved with the view until the view rests.
 */
function setView(ctx: CanvasContext, vpt: TMat2D, immediate: boolean, inGesture = false): void {
  const canvas = ctx.canvas!;
  ctx.view.zoom = vpt[0];
  if (inGesture) canvas.moveViewInGesture(vpt);
  else {
    canvas.endGesture();
    canvas.setViewportTransform(vpt);
  }
  if (immediate) canvas.renderAll();
  ctx.emit('zoomChange', ctx.getZoomLevel());
}

/** One wheel step: ×0.9 for a positive vertical delta, else ×1.1, keeping the point under the cursor. */
export function handleWheelZoom(ctx: CanvasContext, e: WheelEvent): void {
  e.preventDefault();
  const canvas = ctx.canvas;
  const element = ctx.canvasElement;
  if (!canvas || !element) return;
  const factor = e.deltaY > 0 ? 0.9 : 1.1;
  const z = clampZoom(ctx.view.zoom * factor);
  // the top layer's place: a gesture moves the shapes' layer element on screen
  const box = canvas.upperCanvasEl.getBoundingClientRect();
  const cx = e.clientX - box.left;
  const cy = e.clientY - box.top;
  const [, , , , tx, ty] = canvas.viewportTransform;
  const wx = (cx - tx) / ctx.view.zoom;
  const wy = (cy - ty) / ctx.view.zoom;
  setView(ctx, [z, 0, 0, z, cx - wx * z, cy - wy * z], false, true);
}

export function startPan(ctx: CanvasContext, e: MouseEvent): void {
  ctx.view.isPanning = true;
  ctx.view.lastPanPoint = { x: e.clientX, y: e.clientY };
  ctx.canvas?.setPanning(true);
  setCursor(ctx, 'grabbing');
}

/** Moves the view by the pointer's movement in screen pixels since the last pan point. */
export function continuePan(ctx: CanvasContext, e: MouseEvent): void {
  const canvas = ctx.canvas;
  const last = ctx.view.lastPanPoint;
  if (!canvas || !last) return;
  const vpt = [...canvas.viewportTransform] as TMat2D;
  vpt[4] += e.clientX - last.x;
  vpt[5] += e.clientY - last.y;
  canvas.moveViewInGesture(vpt);
  ctx.view.lastPanPoint = { x: e.clientX, y: e.clientY };
}

/** Ends a pan; the cursor shows whether Space still arms the next one. */
export function endPan(ctx: CanvasContext): void {
  ctx.view.isPanning = false;
  ctx.view.lastPanPoint = null;
  ctx.canvas?.setPanning(false);
  setCursor(ctx, ctx.view.spaceHeld ? 'grab' : 'default');
}

/** Space arms a pan with the next press. */
export function setSpaceHeld(ctx: CanvasContext, held: boolean): void {
  ctx.view.spaceHeld = held;
}

/** Back to zoom 1 and no pan, without an event (a cleared canvas). */
export function clearView(ctx: CanvasContext): void {
  ctx.view.zoom = 1;
  ctx.canvas?.setViewportTransform([1, 0, 0, 1, 0, 0]);
}

export function setCursor(ctx: CanvasContext, cursor: string): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  canvas.defaultCursor = cursor;
  canvas.setCursor(cursor);
}

/**
 * Fits the background picture into 95 % of the canvas and centres it in the
 * view, so that the whole picture shows (the zoom alone, with the canvas
 * origin kept at the top-left, left the picture off-centre and cut it off);
 * nothing without a picture.
 */
export function zoomToFit(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  const picture = canvas?.backgroundImage;
  if (!canvas || !picture) return;
  const W = canvas.getWidth();
  const H = canvas.getHeight();
  const z = 0.95 * Math.min(W / (picture.width * picture.scaleX), H / (picture.height * picture.scaleY));
  const centre = picture.getCenterPoint();
  setView(ctx, [z, 0, 0, z, W / 2 - centre.x * z, H / 2 - centre.y * z], true);
}

export function resetView(ctx: CanvasContext): void {
  if (!ctx.canvas) return;
  setView(ctx, [1, 0, 0, 1, 0, 0], true);
}

export function zoomToLevel(ctx: CanvasContext, factor: number): void {
  if (!ctx.canvas) return;
  const z = clampZoom(factor);
  setView(ctx, [z, 0, 0, z, 0, 0], false);
}
