// The input wiring of the canvas: pointer press, move and release rules in their
// order, the right-click rule, the raw middle-button handling, the wheel, and
// the Shift, Space and window-focus tracking. Every listener is removed at
// tear-down through the editor's disposers.
import { ActiveSelection, type FabricObject, type TPointerEventInfo } from 'fabric';
import { roundHalfUp } from '../../model';
import type { CanvasContext } from '../context';
import { handleCalibrationClick } from '../calibrationPicking';
import { continuePan, endPan, handleWheelZoom, setCursor, setSpaceHeld, startPan } from '../navigation';
import { pickBox, shapeOf } from '../shapeObjects';
import { updateSnapIndicator } from '../snapping';
import { beginShapeDrawing, continueShapeDrawing, endShapeDrawing } from './drawing';
import { cancelDrawing, setShiftHeld } from './state';

const MIDDLE = 1;
const RIGHT = 2;

function listen<K extends keyof WindowEventMap>(
  ctx: CanvasContext,
  target: Window,
  type: K,
  handler: (e: WindowEventMap[K]) => void,
  options?: AddEventListenerOptions,
): void;
function listen<K extends keyof HTMLElementEventMap>(
  ctx: CanvasContext,
  target: HTMLElement | Document,
  type: K,
  handler: (e: HTMLElementEventMap[K]) => void,
  options?: AddEventListenerOptions,
): void;
function listen(
  ctx: CanvasContext,
  target: EventTarget,
  type: string,
  handler: (e: Event) => void,
  options?: AddEventListenerOptions,
): void {
  target.addEventListener(type, handler, options);
  ctx.onDispose(() => target.removeEventListener(type, handler, options));
}

/** An unlocked shape: a selectable object that carries a record. */
function isPickableShape(obj: FabricObject | undefined): boolean {
  return !!obj && obj.selectable && shapeOf(obj) !== undefined;
}

function buttonOf(e: Event): number {
  return (e as MouseEvent).button ?? 0;
}

/** The press rule: the first case that applies ends it. */
export function onPress(ctx: CanvasContext, opt: TPointerEventInfo): void {
  const button = buttonOf(opt.e);
  if (button === RIGHT) return;
  if (button === MIDDLE) {
    startPan(ctx, opt.e as MouseEvent);
    return;
  }
  if (ctx.calibrationState.picking) {
    handleCalibrationClick(ctx, { x: opt.scenePoint.x, y: opt.scenePoint.y });
    return;
  }
  if (ctx.view.spaceHeld) {
    startPan(ctx, opt.e as MouseEvent);
    return;
  }
  if (ctx.area.current) return;
  const tool = ctx.currentTool;
  if (tool === 'measure') return;
  if (tool === 'select') {
    // Only a press that hit nothing pickable clears the selection: a press
    // inside a multi-selection hits the selection itself (selectable, with no
    // record of its own), which the surface then drags as a whole.
    const hit = opt.target;
    if (!hit || (!hit.selectable && shapeOf(hit) === undefined)) {
      ctx.canvas?.discardActiveObject();
      ctx.canvas?.requestRenderAll();
    }
    return;
  }
  if (tool === null) return;
  if (isPickableShape(opt.target)) return;
  beginShapeDrawing(ctx, { x: opt.scenePoint.x, y: opt.scenePoint.y });
}

export function onMove(ctx: CanvasContext, opt: TPointerEventInfo): void {
  const p = { x: opt.scenePoint.x, y: opt.scenePoint.y };
  ctx.emit('mouseCoords', { x: roundHalfUp(p.x), y: roundHalfUp(p.y) });
  if (ctx.view.isPanning) {
    continuePan(ctx, opt.e as MouseEvent);
    return;
  }
  if (!ctx.drawing.isDrawing) {
    updateSnapIndicator(ctx, p);
    return;
  }
  continueShapeDrawing(ctx, p);
}

export function onRelease(ctx: CanvasContext): void {
  if (ctx.view.isPanning) {
    endPan(ctx);
    return;
  }
  // a pending polygon stays pending across releases
  if (ctx.drawing.isDrawing && ctx.drawing.kind !== 'polygon') endShapeDrawing(ctx);
}

/**
 * The right-click rule: the topmost unlocked, shown shape whose box (widened
 * by its pick margin) holds the pointer is selected and its properties raised,
 * also while another shape is selected, so that an edit lands on the shape the
 * user pointed at. Over no shape, the selected shape's properties are raised.
 */
export function onContextMenu(ctx: CanvasContext, e: MouseEvent): void {
  e.preventDefault();
  const canvas = ctx.canvas;
  if (!canvas) return;
  const active = canvas.getActiveObject();
  const p = canvas.getScenePoint(e);
  const objects = canvas.getObjects();
  for (let i = objects.length - 1; i >= 0; i--) {
    const obj = objects[i]!;
    // hidden drawings are never picked
    if (!isPickableShape(obj) || !obj.visible) continue;
    const box = pickBox(obj);
    if (p.x >= box.x1 && p.x <= box.x2 && p.y >= box.y1 && p.y <= box.y2) {
      if (obj !== active) {
        canvas.setActiveObject(obj);
        canvas.renderAll();
      }
      ctx.emit('shapeProperties', ctx.eventRecord(obj));
      return;
    }
  }
  if (active && !(active instanceof ActiveSelection) && shapeOf(active)) {
    ctx.emit('shapeProperties', ctx.eventRecord(active));
  }
}

function isTextField(el: Element | null): boolean {
  return el?.tagName === 'INPUT' || el?.tagName === 'TEXTAREA';
}

/** Shift and Space held, and the loss of window focus, which ends a pan and cancels a drawing. */
export function setupKeyboardTracking(ctx: CanvasContext): void {
  listen(ctx, window, 'keydown', (e) => {
    if (e.key === 'Shift') setShiftHeld(ctx, true);
    if (e.key === ' ' && !isTextField(document.activeElement)) {
      e.preventDefault();
      setSpaceHeld(ctx, true);
      if (!ctx.drawing.isDrawing) setCursor(ctx, 'grab');
    }
  });
  listen(ctx, window, 'keyup', (e) => {
    if (e.key === 'Shift') setShiftHeld(ctx, false);
    if (e.key === ' ') {
      setSpaceHeld(ctx, false);
      endPan(ctx);
    }
  });
  listen(ctx, window, 'blur', () => {
    setShiftHeld(ctx, false);
    setSpaceHeld(ctx, false);
    endPan(ctx);
    if (ctx.drawing.isDrawing || ctx.drawing.polygonPoints.length > 0) cancelDrawing(ctx);
  });
}

/** Installs every input handler of the canvas; run once at mount. */
export function setupCanvasEvents(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const layer = canvas.upperCanvasEl;
  listen(ctx, layer, 'contextmenu', (e) => onContextMenu(ctx, e));
  listen(ctx, layer, 'mousedown', (e) => {
    if (e.button !== MIDDLE) return;
    // no auto-scroll
    e.preventDefault();
    setCursor(ctx, 'grabbing');
  });
  listen(
    ctx,
    document,
    'mouseup',
    (e) => {
      if (e.button === MIDDLE && ctx.view.isPanning) endPan(ctx);
    },
    { capture: true },
  );
  const onDown = (opt: TPointerEventInfo) => onPress(ctx, opt);
  const onMoveEvent = (opt: TPointerEventInfo) => onMove(ctx, opt);
  const onUp = () => onRelease(ctx);
  canvas.on('mouse:down', onDown);
  canvas.on('mouse:move', onMoveEvent);
  canvas.on('mouse:up', onUp);
  ctx.onDispose(() => {
    canvas.off('mouse:down', onDown);
    canvas.off('mouse:move', onMoveEvent);
    canvas.off('mouse:up', onUp);
  });
  if (ctx.wrapper) listen(ctx, ctx.wrapper, 'wheel', (e) => handleWheelZoom(ctx, e), { passive: false });
  setupKeyboardTracking(ctx);
}
