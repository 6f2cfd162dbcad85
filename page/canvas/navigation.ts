// The view: wheel zoom about the cursor, panning, fit, reset and a chosen level.
// The view transform is always [zoom, 0, 0, zoom, tx, ty]; stored coordinates
// never change. Every change replaces fabric's viewport transform as a whole,
// which also moves picking, handles and hit areas with the view.
import type { TMat2D } from 'fabric';
import type { CanvasEditor } from './CanvasEditor';

export const MIN_ZOOM = 0.1;
export const MAX_ZOOM = 12;

export function clampZoom(z: number): number {
  return Math.min(MAX_ZOOM, Math.max(MIN_ZOOM, z));
}

/**
 * Installs a view transform; fabric queues one coalesced redraw for it, and
 * `immediate` redraws at once as well.
 */
function setView(ed: CanvasEditor, vpt: TMat2D, immediate: boolean): void {
  const canvas = ed.canvas!;
  ed.zoom = vpt[0];
  canvas.setViewportTransform(vpt);
  if (immediate) canvas.renderAll();
  ed.emit('zoomChange', ed.getZoomLevel());
}

/** One wheel step: ×0.9 for a positive vertical delta, else ×1.1, keeping the point under the cursor. */
export function handleWheelZoom(ed: CanvasEditor, e: WheelEvent): void {
  e.preventDefault();
  const canvas = ed.canvas;
  const element = ed.canvasElement;
  if (!canvas || !element) return;
  const factor = e.deltaY > 0 ? 0.9 : 1.1;
  const z = clampZoom(ed.zoom * factor);
  const box = element.getBoundingClientRect();
  const cx = e.clientX - box.left;
  const cy = e.clientY - box.top;
  const [, , , , tx, ty] = canvas.viewportTransform;
  const wx = (cx - tx) / ed.zoom;
  const wy = (cy - ty) / ed.zoom;
  setView(ed, [z, 0, 0, z, cx - wx * z, cy - wy * z], false);
}

export function startPan(ed: CanvasEditor, e: MouseEvent): void {
  ed.isPanning = true;
  ed.lastPanPoint = { x: e.clientX, y: e.clientY };
  setCursor(ed, 'grabbing');
}

/** Moves the view by the pointer's movement in screen pixels since the last pan point. */
export function continuePan(ed: CanvasEditor, e: MouseEvent): void {
  const canvas = ed.canvas;
  const last = ed.lastPanPoint;
  if (!canvas || !last) return;
  const vpt = [...canvas.viewportTransform] as TMat2D;
  vpt[4] += e.clientX - last.x;
  vpt[5] += e.clientY - last.y;
  canvas.setViewportTransform(vpt);
  ed.lastPanPoint = { x: e.clientX, y: e.clientY };
}

/** Ends a pan; the cursor shows whether Space still arms the next one. */
export function endPan(ed: CanvasEditor): void {
  ed.isPanning = false;
  ed.lastPanPoint = null;
  setCursor(ed, ed.spaceHeld ? 'grab' : 'default');
}

export function setCursor(ed: CanvasEditor, cursor: string): void {
  const canvas = ed.canvas;
  if (!canvas) return;
  canvas.defaultCursor = cursor;
  canvas.setCursor(cursor);
}

/** Fits the background picture into 95 % of the canvas with no translation; nothing without a picture. */
export function zoomToFit(ed: CanvasEditor): void {
  const canvas = ed.canvas;
  const picture = canvas?.backgroundImage;
  if (!canvas || !picture) return;
  const z =
    0.95 *
    Math.min(
      canvas.getWidth() / (picture.width * picture.scaleX),
      canvas.getHeight() / (picture.height * picture.scaleY),
    );
  setView(ed, [z, 0, 0, z, 0, 0], true);
}

export function resetView(ed: CanvasEditor): void {
  if (!ed.canvas) return;
  setView(ed, [1, 0, 0, 1, 0, 0], true);
}

export function zoomToLevel(ed: CanvasEditor, factor: number): void {
  if (!ed.canvas) return;
  const z = clampZoom(factor);
  setView(ed, [z, 0, 0, z, 0, 0], false);
}
