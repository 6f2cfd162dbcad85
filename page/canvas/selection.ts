// The selection and its highlight: what the surface reports as selected is
// highlighted and raised as `shapeSelect`; `selectShape` selects a drawing for
// the controller and keeps its highlight for 2 s unless it stays selected.
import { ActiveSelection, type FabricObject } from 'fabric';
import type { CanvasContext } from './context';
import { syncShapeFromObject } from './derive';
import { dataOf, highlight, shapeOf, unhighlight } from './shapeObjects';

/** The highlight timers of `selectShape`, cleared at tear-down. */
export class SelectionState {
  highlightTimers = new Set<ReturnType<typeof setTimeout>>();

  clearTimers(): void {
    for (const t of this.highlightTimers) clearTimeout(t);
    this.highlightTimers.clear();
  }
}

export function unhighlightAll(ctx: CanvasContext): void {
  for (const o of ctx.shapeObjects()) unhighlight(o);
}

/** Highlights the first newly selected shape drawing alone and reports it. */
export function highlightSelection(ctx: CanvasContext, obj: FabricObject | undefined): void {
  if (!obj || !shapeOf(obj)) return;
  unhighlightAll(ctx);
  highlight(obj);
  ctx.emit('shapeSelect', ctx.eventRecord(obj));
  ctx.canvas?.requestRenderAll();
}

/** Selection made, changed or cleared, and a finished user transform. */
export function setupSelectionHandling(ctx: CanvasContext): void {
  const canvas = ctx.canvas!;
  canvas.on('selection:created', (e) => highlightSelection(ctx, e.selected?.[0]));
  canvas.on('selection:updated', (e) => highlightSelection(ctx, e.selected?.[0]));
  canvas.on('selection:cleared', () => {
    ctx.emit('shapeSelect', null);
    unhighlightAll(ctx);
    ctx.canvas?.requestRenderAll();
  });
  canvas.on('object:modified', (e) => {
    const target = e.target;
    if (!target) return;
    const members = target instanceof ActiveSelection ? target.getObjects() : [target];
    if (!members.some((o) => dataOf(o))) return;
    syncShapeFromObject(ctx, target);
    ctx.pushHistory();
  });
}

export function selectShape(ctx: CanvasContext, id: string): void {
  const canvas = ctx.canvas;
  const obj = ctx.findShapeObject(id);
  if (!canvas || !obj) return;
  unhighlightAll(ctx);
  highlight(obj);
  const before = canvas.getActiveObject();
  const fromMultiple = before instanceof ActiveSelection && before.contains(obj);
  // reports a selection change (highlight and shapeSelect) unless it already was the active object
  canvas.setActiveObject(obj);
  // taken out of a multiple selection it is not newly selected, so fabric's change names no object
  if (fromMultiple && canvas.getActiveObject() === obj) highlightSelection(ctx, obj);
  canvas.requestRenderAll();
  const timers = ctx.selection.highlightTimers;
  const timer = setTimeout(() => {
    timers.delete(timer);
    if (ctx.canvas?.getActiveObject() === obj) return;
    unhighlight(obj);
    ctx.canvas?.requestRenderAll();
  }, 2000);
  timers.add(timer);
}
