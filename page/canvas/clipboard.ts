// The canvas's own one-entry shape clipboard (the system clipboard is not used).
import type { FabricObject } from 'fabric';
import { generateId, type Shape } from '../model';
import type { CanvasEditor } from './CanvasEditor';
import { jsonCopy } from './history';
import { applyHandling, copyShapeObject, readObjectGeometry, selectedShapeObjects, setData, shapeOf } from './shapeObjects';

/** A copy of one shape drawing in its own look, where it lay on the canvas, and its record. */
export interface ClipboardEntry {
  object: FabricObject;
  record: Shape;
}

/** Fills the clipboard from the selection: the first member that carries a record. */
export function copySelection(ed: CanvasEditor): boolean {
  const source = ed.canvas ? selectedShapeObjects(ed.canvas)[0] : undefined;
  if (!source) return false;
  const object = copyShapeObject(source);
  if (!object) return false;
  ed.clipboard = { object, record: jsonCopy(shapeOf(source)!) };
  return true;
}

/** Adds a copy of the clipboard shape 20 px right and down of where it was copied. */
export function pasteShape(ed: CanvasEditor, onPasted?: (id: string) => void): boolean {
  const canvas = ed.canvas;
  const entry = ed.clipboard;
  if (!canvas || !entry) return false;
  const copy = copyShapeObject(entry.object);
  if (!copy) return false;
  applyHandling(copy, entry.record.type, entry.record.locked === true);
  const now = Date.now();
  const record = { ...jsonCopy(entry.record), id: generateId(), createdAt: now, updatedAt: now } as Shape;
  copy.set({ left: (entry.object.left ?? 0) + 20, top: (entry.object.top ?? 0) + 20 });
  setData(copy, record);
  copy.setCoords();
  canvas.add(copy);
  Object.assign(record, readObjectGeometry(record, copy));
  ed.pushHistory();
  canvas.requestRenderAll();
  ed.emit('shapeCreate', ed.eventRecord(copy));
  onPasted?.(record.id);
  return true;
}
