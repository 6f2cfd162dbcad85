// The canvas's own one-entry shape clipboard (the system clipboard is not used).
import type { FabricObject } from 'fabric';
import { generateId, jsonCopy, type Shape } from '../model';
import { toCurrentScale } from './calibrationPicking';
import type { CanvasContext } from './context';
import {
  applyHandling,
  copyShapeObject,
  readObjectGeometry,
  selectedShapeObjects,
  setData,
  shapeOf,
} from './shapeObjects';

/** A copy of one shape drawing in its own look, where it lay on the canvas, and its record. */
export interface ClipboardEntry {
  object: FabricObject;
  record: Shape;
  /** the scale factor (pixels per unit) the record was measured at */
  scale: number;
}

/** The clipboard of the page shown: one entry or none. */
export class Clipboard {
  entry: ClipboardEntry | null = null;

  clear(): void {
    this.entry = null;
  }

  /** Brings the held record to `scale` (a rescale reaches what a paste will add). */
  rescaleTo(scale: number, rescale: (shape: Shape, ratio: number) => void): void {
    const entry = this.entry;
    if (!entry) return;
    if (entry.scale !== scale) rescale(entry.record, entry.scale / scale);
    entry.scale = scale;
  }
}

/** Fills the clipboard from the selection: the first member that carries a record. */
export function copySelection(ctx: CanvasContext): boolean {
  const source = ctx.canvas ? selectedShapeObjects(ctx.canvas)[0] : undefined;
  if (!source) return false;
  const object = copyShapeObject(source);
  if (!object) return false;
  ctx.clipboard.entry = { object, record: jsonCopy(shapeOf(source)!), scale: ctx.scale() };
  return true;
}

/** Adds a copy of the clipboard shape 20 px right and down of where it was copied. */
export function pasteShape(ctx: CanvasContext, onPasted?: (id: string) => void): boolean {
  const canvas = ctx.canvas;
  const entry = ctx.clipboard.entry;
  if (!canvas || !entry) return false;
  const copy = copyShapeObject(entry.object);
  if (!copy) return false;
  applyHandling(copy, entry.record.type, entry.record.locked === true);
  const now = Date.now();
  const record = { ...jsonCopy(entry.record), id: generateId(), createdAt: now, updatedAt: now } as Shape;
  // copied under another scale (the calibration input changed since): the copy
  // is placed as it was shown, so its values follow the scale now in force
  toCurrentScale(ctx, [record], entry.scale);
  copy.set({ left: (entry.object.left ?? 0) + 20, top: (entry.object.top ?? 0) + 20 });
  setData(copy, record);
  copy.setCoords();
  canvas.add(copy);
  Object.assign(record, readObjectGeometry(record, copy));
  ctx.pushHistory();
  canvas.requestRenderAll();
  ctx.emit('shapeCreate', ctx.eventRecord(copy));
  onPasted?.(record.id);
  return true;
}
