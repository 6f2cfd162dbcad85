// The shape commands the controller calls: build drawings from records,
// delete, clear, update, resize, duplicate, show or hide, lock or unlock and
// restack. Each command given an id acts on the first shape drawing in stacking
// order that carries it and does nothing at all when there is none.
import { ActiveSelection, type Canvas, type FabricObject, Line, Ellipse, Rect } from 'fabric';
import { generateId, jsonCopy, type ResizeRequest, type Shape } from '../model';
import type { CanvasContext } from './context';
import {
  applyHandling,
  buildShapeObject,
  copyShapeObject,
  dataOf,
  isHighlighted,
  readObjectGeometry,
  setData,
  shapeOf,
  type TaggedObject,
} from './shapeObjects';
import { snapPointsChanged } from './snapping';

/** One drawing per record, on top of the others, at the current scale; one redraw. */
/** The drawing of each record, not yet on the surface (null where a record cannot be drawn). */
export function buildDrawings(ctx: CanvasContext, shapes: readonly Shape[]): (FabricObject | null)[] {
  const sf = ctx.scale();
  return shapes.map((shape) => {
    // a record read from a damaged file may hold anything: one that cannot be
    // drawn is left out, and the others are drawn all the same
    try {
      const obj = buildShapeObject(shape, sf);
      if (obj) setData(obj, { ...jsonCopy(shape), visible: shape.visible !== false });
      return obj ?? null;
    } catch (err) {
      console.warn('[Canvas] A shape record that cannot be drawn was left out:', err);
      return null;
    }
  });
}

export function addShapeObjects(ctx: CanvasContext, shapes: readonly Shape[]): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const built = buildDrawings(ctx, shapes).filter((o): o is FabricObject => o !== null);
  if (built.length > 0) canvas.add(...built);
  canvas.requestRenderAll();
}

/** Puts the surface's objects, all of them, into the order of `objects`. */
export function restackObjects(canvas: Canvas, objects: readonly FabricObject[]): void {
  canvas._objects.splice(0, canvas._objects.length, ...objects);
  // the surface keeps the objects it draws in a list of its own
  canvas._objectsToRender = undefined;
}

/**
 * Takes objects off the surface. Removing the selected drawing clears the
 * selection (`shapeSelect` with null); fabric does that itself only for the
 * active object, so a multiple selection that holds one of them is dropped first.
 */
export function removeObjects(ctx: CanvasContext, objs: readonly FabricObject[]): void {
  const canvas = ctx.canvas;
  if (!canvas || objs.length === 0) return;
  const active = canvas.getActiveObject();
  if (active instanceof ActiveSelection && objs.some((o) => o.group === active)) canvas.discardActiveObject();
  canvas.remove(...objs);
}

export function deleteShape(ctx: CanvasContext, id: string): void {
  const obj = ctx.findShapeObject(id);
  if (!ctx.canvas || !obj) return;
  removeObjects(ctx, [obj]);
  ctx.pushHistory();
  ctx.canvas.requestRenderAll();
}

/** Removes every object that carries a record: shapes, calibration marks, the snap ring. */
export function clearAllShapes(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const carrying = canvas.getObjects().filter((o) => dataOf(o) !== undefined);
  if (carrying.length === 0) return;
  removeObjects(ctx, carrying);
  ctx.pushHistory();
  canvas.requestRenderAll();
}

export function updateShape(ctx: CanvasContext, id: string, changes: Partial<Shape>): void {
  const obj = ctx.findShapeObject(id);
  if (!ctx.canvas || !obj) return;
  const shape = shapeOf(obj)!;
  setData(obj, { ...shape, ...changes } as Shape);
  const t = obj as TaggedObject;
  if ('opacity' in changes) obj.set({ opacity: changes.opacity });
  if ('fillColor' in changes && shape.type !== 'line' && shape.type !== 'freehand')
    obj.set({ fill: changes.fillColor });
  if ('strokeColor' in changes) {
    obj.set({ stroke: changes.strokeColor });
    if (isHighlighted(obj)) t._originalStroke = changes.strokeColor;
  }
  if ('strokeWidth' in changes) {
    obj.set({ strokeWidth: changes.strokeWidth });
    if (isHighlighted(obj)) t._originalStrokeWidth = changes.strokeWidth;
    obj.setCoords();
  }
  snapPointsChanged(ctx, obj);
  ctx.pushHistory();
  ctx.canvas.requestRenderAll();
}

type ResizeValues = Partial<Record<'width' | 'height' | 'length' | 'radius' | 'radiusX' | 'radiusY', number>>;

/**
 * New drawn sizes from real sizes; record and drawing change together. On a
 * page without calibration a rectangle or circle is drawn at scale factor 1, as
 * its drawing is rebuilt from the record (undo, page switch, reopening): the
 * panel has already written the new size into the record, and the drawing must
 * not keep the old one until then. A line there keeps its length. A size whose
 * drawing would not be a finite number of pixels changes nothing.
 */
export function resizeShape(ctx: CanvasContext, request: ResizeRequest): void {
  const obj = ctx.findShapeObject(request.shapeId);
  if (!ctx.canvas || !obj) return;
  const shape = shapeOf(obj)!;
  const r = request as ResizeValues;
  const sized =
    (obj instanceof Rect && shape.type === 'rectangle' && r.width !== undefined && r.height !== undefined) ||
    (obj instanceof Ellipse &&
      shape.type === 'circle' &&
      (r.radius !== undefined || (r.radiusX !== undefined && r.radiusY !== undefined)));
  if (!ctx.calibration && !sized) return;
  // the scale the drawings are built at (1 without a calibration)
  const sf = ctx.scale();
  const drawn = Object.entries(r).filter(([key]) => key !== 'shapeId');
  if (drawn.some(([, value]) => !Number.isFinite((value as number) * sf))) return;
  let next: Shape = shape;
  if (obj instanceof Rect && shape.type === 'rectangle' && r.width !== undefined && r.height !== undefined) {
    const corner = readObjectGeometry(shape, obj);
    obj.set({ width: r.width * sf, height: r.height * sf, scaleX: 1, scaleY: 1 });
    keepCorner(shape, obj, corner);
    next = {
      ...shape,
      width: r.width,
      height: r.height,
      area: r.width * r.height,
      perimeter: 2 * (r.width + r.height),
    };
  } else if (obj instanceof Line && shape.type === 'line' && r.length !== undefined) {
    const { start, end } = readObjectGeometry(shape, obj);
    const c = { x: (start!.x + end!.x) / 2, y: (start!.y + end!.y) / 2 };
    const theta = Math.atan2(end!.y - start!.y, end!.x - start!.x);
    const h = (r.length * sf) / 2;
    const s = { x: c.x - h * Math.cos(theta), y: c.y - h * Math.sin(theta) };
    const e = { x: c.x + h * Math.cos(theta), y: c.y + h * Math.sin(theta) };
    // the end points become the line's own, with no transform left over from moves
    obj.set({ angle: 0, scaleX: 1, scaleY: 1, skewX: 0, skewY: 0, flipX: false, flipY: false });
    obj.set({ x1: s.x, y1: s.y, x2: e.x, y2: e.y });
    next = { ...shape, length: r.length, measurement: r.length, start: s, end: e };
  } else if (obj instanceof Ellipse && shape.type === 'circle' && r.radius !== undefined) {
    obj.set({ rx: r.radius * sf, ry: r.radius * sf, scaleX: 1, scaleY: 1 });
    next = {
      ...shape,
      radiusX: r.radius,
      radiusY: r.radius,
      area: Math.PI * r.radius ** 2,
      perimeter: 2 * Math.PI * r.radius,
      isEllipse: false,
    };
  } else if (obj instanceof Ellipse && shape.type === 'circle' && r.radiusX !== undefined && r.radiusY !== undefined) {
    const { radiusX: a, radiusY: b } = r;
    obj.set({ rx: a * sf, ry: b * sf, scaleX: 1, scaleY: 1 });
    next = {
      ...shape,
      radiusX: a,
      radiusY: b,
      area: Math.PI * a * b,
      perimeter: 2 * Math.PI * Math.sqrt((a * a + b * b) / 2),
      isEllipse: Math.abs(a - b) > 0.01,
    };
  }
  obj.setCoords();
  snapPointsChanged(ctx, obj);
  setData(obj, next);
  ctx.pushHistory();
  ctx.canvas.requestRenderAll();
  ctx.emit('shapeUpdate', ctx.eventRecord(obj));
}

/**
 * A rectangle mirrored by its handles grows from its drawn left side, which
 * is not the corner its record starts from: it is moved back so that the
 * record's corner (the rectangle's anchor) stays where it was.
 */
function keepCorner(shape: Shape, obj: FabricObject, corner: { x?: number; y?: number }): void {
  if (obj.group || (!obj.flipX && !obj.flipY)) return;
  const now = readObjectGeometry(shape, obj);
  obj.set({ left: obj.left + (corner.x ?? 0) - (now.x ?? 0), top: obj.top + (corner.y ?? 0) - (now.y ?? 0) });
}

/** A copy 20 px right and down, on top, selected, with a fresh id and times. */
export function duplicateShape(ctx: CanvasContext, shape: Shape, onDone?: () => void): void {
  const canvas = ctx.canvas;
  const obj = ctx.findShapeObject(shape.id);
  if (!canvas || !obj) return;
  const copy = copyShapeObject(obj);
  if (!copy) return;
  applyHandling(copy, shape.type, shape.locked === true);
  copy.set({ left: copy.left + 20, top: copy.top + 20 });
  copy.setCoords();
  const now = Date.now();
  const record = { ...jsonCopy(shape), id: generateId(), createdAt: now, updatedAt: now } as Shape;
  Object.assign(record, readObjectGeometry(record, copy));
  setData(copy, record);
  canvas.add(copy);
  canvas.setActiveObject(copy);
  ctx.pushHistory();
  canvas.requestRenderAll();
  ctx.emit('shapeCreate', ctx.eventRecord(copy));
  onDone?.();
}

/** Shows a hidden drawing or hides a shown one (which leaves the selection); no history step. */
export function toggleShapeVisibility(ctx: CanvasContext, id: string): void {
  const obj = ctx.findShapeObject(id);
  if (!ctx.canvas || !obj) return;
  const visible = obj.visible === false;
  // a hidden shape is not selected: no frame left on the canvas, no readout
  const active = ctx.canvas.getActiveObject();
  if (!visible && active && (active === obj || obj.group === active)) ctx.canvas.discardActiveObject();
  obj.set({ visible });
  shapeOf(obj)!.visible = visible;
  ctx.emit('shapeUpdate', ctx.eventRecord(obj));
  ctx.canvas.requestRenderAll();
}

/** Makes a pickable drawing unpickable and the other way round; no history step. */
export function toggleShapeLock(ctx: CanvasContext, id: string): void {
  const obj = ctx.findShapeObject(id);
  if (!ctx.canvas || !obj) return;
  const wasPickable = obj.selectable !== false;
  obj.set({ selectable: !wasPickable, evented: !wasPickable });
  shapeOf(obj)!.locked = wasPickable;
  ctx.emit('shapeUpdate', ctx.eventRecord(obj));
  ctx.canvas.requestRenderAll();
}

/** Stacks the given ids (bottom first) upwards from the lowest shape drawing. */
export function reorderShapes(ctx: CanvasContext, ids: string[]): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const lowest = canvas.getObjects().findIndex((o) => shapeOf(o) !== undefined);
  if (lowest < 0) return;
  ids.forEach((id, n) => {
    const obj = ctx.findShapeObject(id);
    if (obj) canvas.moveObjectTo(obj, lowest + n);
  });
  canvas.requestRenderAll();
  ctx.emit('shapesReordered', { order: [...ids] });
}
