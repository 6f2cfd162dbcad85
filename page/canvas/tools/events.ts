// The input wiring of the canvas: pointer press, move and release rules in their
// order, the right-click rule, the raw middle-button handling, the wheel, and
// the Shift, Space and window-focus tracking. Every listener is removed at
// tear-down through the editor's disposers.
import { ActiveSelection, type FabricObject, type TPointerEventInfo } from 'fabric';
import type { CanvasEditor } from '../CanvasEditor';
import { roundHalfUp } from '../CanvasEditor';
import { handleCalibrationClick } from '../calibration';
import { continuePan, endPan, handleWheelZoom, setCursor, startPan } from '../navigation';
import { pickBox, shapeOf } from '../shapeObjects';
import { updateSnapIndicator } from '../snapping';
import { beginShapeDrawing, cancelDrawing, continueShapeDrawing, endShapeDrawing } from './drawing';

const MIDDLE = 1;
const RIGHT = 2;

function listen<K extends keyof WindowEventMap>(
  ed: CanvasEditor,
  target: Window,
  type: K,
  handler: (e: WindowEventMap[K]) => void,
  options?: AddEventListenerOptions,
): void;
function listen<K extends keyof HTMLElementEventMap>(
  ed: CanvasEditor,
  target: HTMLElement | Document,
  type: K,
  handler: (e: HTMLElementEventMap[K]) => void,
  options?: AddEventListenerOptions,
): void;
function listen(
  ed: CanvasEditor,
  target: EventTarget,
  type: string,
  handler: (e: Event) => void,
  options?: AddEventListenerOptions,
): void {
  target.addEventListener(type, handler, options);
  ed.disposers.push(() => target.removeEventListener(type, handler, options));
}

/** An unlocked shape: a selectable object that carries a record. */
function isPickableShape(obj: FabricObject | undefined): boolean {
  return !!obj && obj.selectable && shapeOf(obj) !== undefined;
}

function buttonOf(e: Event): number {
  return (e as MouseEvent).button ?? 0;
}

/** The press rule: the first case that applies ends it. */
export function onPress(ed: CanvasEditor, opt: TPointerEventInfo): void {
  const button = buttonOf(opt.e);
  if (button === RIGHT) return;
  if (button === MIDDLE) {
    startPan(ed, opt.e as MouseEvent);
    return;
  }
  if (ed.calibrationMode) {
    handleCalibrationClick(ed, { x: opt.scenePoint.x, y: opt.scenePoint.y });
    return;
  }
  if (ed.spaceHeld) {
    startPan(ed, opt.e as MouseEvent);
    return;
  }
  if (ed.areaSelection) return;
  const tool = ed.currentTool;
  if (tool === 'measure') return;
  if (tool === 'select') {
    // Only a press that hit nothing pickable clears the selection: a press
    // inside a multi-selection hits the selection itself (selectable, with no
    // record of its own), which the surface then drags as a whole.
    const hit = opt.target;
    if (!hit || (!hit.selectable && shapeOf(hit) === undefined)) {
      ed.canvas?.discardActiveObject();
      ed.canvas?.requestRenderAll();
    }
    return;
  }
  if (tool === null) return;
  if (isPickableShape(opt.target)) return;
  beginShapeDrawing(ed, { x: opt.scenePoint.x, y: opt.scenePoint.y });
}

export function onMove(ed: CanvasEditor, opt: TPointerEventInfo): void {
  const p = { x: opt.scenePoint.x, y: opt.scenePoint.y };
  ed.emit('mouseCoords', { x: roundHalfUp(p.x), y: roundHalfUp(p.y) });
  if (ed.isPanning) {
    continuePan(ed, opt.e as MouseEvent);
    return;
  }
  if (!ed.isDrawing) {
    updateSnapIndicator(ed, p);
    return;
  }
  continueShapeDrawing(ed, p);
}

export function onRelease(ed: CanvasEditor): void {
  if (ed.isPanning) {
    endPan(ed);
    return;
  }
  // a pending polygon stays pending across releases
  if (ed.isDrawing && ed.drawingKind !== 'polygon') endShapeDrawing(ed);
}

/**
 * The right-click rule: the selected shape's properties wherever the click was;
 * otherwise the topmost unlocked, shown shape whose box (widened by its pick
 * margin) holds the pointer is selected and its properties raised.
 */
export function onContextMenu(ed: CanvasEditor, e: MouseEvent): void {
  e.preventDefault();
  const canvas = ed.canvas;
  if (!canvas) return;
  const active = canvas.getActiveObject();
  if (active && !(active instanceof ActiveSelection) && shapeOf(active)) {
    ed.emit('shapeProperties', ed.eventRecord(active));
    return;
  }
  const p = canvas.getScenePoint(e);
  const objects = canvas.getObjects();
  for (let i = objects.length - 1; i >= 0; i--) {
    const obj = objects[i]!;
    // hidden drawings are never picked
    if (!isPickableShape(obj) || !obj.visible) continue;
    const box = pickBox(obj);
    if (p.x >= box.x1 && p.x <= box.x2 && p.y >= box.y1 && p.y <= box.y2) {
      canvas.setActiveObject(obj);
      canvas.renderAll();
      ed.emit('shapeProperties', ed.eventRecord(obj));
      return;
    }
  }
}

function isTextField(el: Element | null): boolean {
  return el?.tagName === 'INPUT' || el?.tagName === 'TEXTAREA';
}

/** Shift and Space held, and the loss of window focus, which ends a pan and cancels a drawing. */
export function setupKeyboardTracking(ed: CanvasEditor): void {
  listen(ed, window, 'keydown', (e) => {
    if (e.key === 'Shift') ed.shiftHeld = true;
    if (e.key === ' ' && !isTextField(document.activeElement)) {
      e.preventDefault();
      ed.spaceHeld = true;
      if (!ed.isDrawing) setCursor(ed, 'grab');
    }
  });
  listen(ed, window, 'keyup', (e) => {
    if (e.key === 'Shift') ed.shiftHeld = false;
    if (e.key === ' ') {
      ed.spaceHeld = false;
      endPan(ed);
    }
  });
  listen(ed, window, 'blur', () => {
    ed.shiftHeld = false;
    ed.spaceHeld = false;
    endPan(ed);
    if (ed.isDrawing || ed.polygonPoints.length > 0) cancelDrawing(ed);
  });
}

/** Installs every input handler of the canvas; run once at mount. */
export function setupCanvasEvents(ed: CanvasEditor): void {
  const canvas = ed.canvas;
  if (!canvas) return;
  const layer = canvas.upperCanvasEl;
  listen(ed, layer, 'contextmenu', (e) => onContextMenu(ed, e));
  listen(ed, layer, 'mousedown', (e) => {
    if (e.button !== MIDDLE) return;
    // no auto-scroll
    e.preventDefault();
    setCursor(ed, 'grabbing');
  });
  listen(
    ed,
    document,
    'mouseup',
    (e) => {
      if (e.button === MIDDLE && ed.isPanning) endPan(ed);
    },
    { capture: true },
  );
  const onDown = (opt: TPointerEventInfo) => onPress(ed, opt);
  const onMoveEvent = (opt: TPointerEventInfo) => onMove(ed, opt);
  const onUp = () => onRelease(ed);
  canvas.on('mouse:down', onDown);
  canvas.on('mouse:move', onMoveEvent);
  canvas.on('mouse:up', onUp);
  ed.disposers.push(() => {
    canvas.off('mouse:down', onDown);
    canvas.off('mouse:move', onMoveEvent);
    canvas.off('mouse:up', onUp);
  });
  if (ed.wrapper) listen(ed, ed.wrapper, 'wheel', (e) => handleWheelZoom(ed, e), { passive: false });
  setupKeyboardTracking(ed);
}
