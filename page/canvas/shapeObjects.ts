// The drawing objects that stand for shape records on the fabric surface: how
// each record type is drawn and handled, how a drawing's record is attached and
// read, where a drawing lies now (its live geometry), the selection highlight,
// and a synchronous copy of a drawing (duplicate, clipboard).
import {
  ActiveSelection,
  Ellipse,
  FabricObject,
  Line,
  Path,
  Point,
  Polygon,
  Rect,
  Shadow,
  util,
  type Canvas,
  type TSimplePathData,
} from 'fabric';
import { pointsToPath, type CanvasPoint, type LiveGeometry, type Shape } from '../model';

/** Marker records: they only tell the objects apart and are never shapes. */
export interface MarkerData {
  isCalibrationMarker?: true;
  isSnapIndicator?: true;
}

export type ObjectData = Shape | MarkerData;

/** What this program keeps on a fabric object besides fabric's own fields. */
export interface Tagged {
  data?: ObjectData;
  /** the stroke colour and width while the drawing is highlighted */
  _originalStroke?: string | null;
  _originalStrokeWidth?: number;
}

export type TaggedObject = FabricObject & Tagged;

export const HIGHLIGHT_COLOR = '#00ffff';
/** The 8 px pick margin around a line (its selection frame and right-click box). */
export const LINE_PICK_MARGIN = 8;

export function dataOf(obj: FabricObject): ObjectData | undefined {
  return (obj as TaggedObject).data;
}

export function isMarker(data: ObjectData | undefined): boolean {
  if (data === undefined) return false;
  const m = data as MarkerData;
  return m.isCalibrationMarker === true || m.isSnapIndicator === true;
}

/** The record of a shape drawing: an object whose record has an `id` and no marker flag. */
export function shapeOf(obj: FabricObject): Shape | undefined {
  const data = dataOf(obj);
  if (data === undefined || isMarker(data)) return undefined;
  return typeof (data as Shape).id === 'string' ? (data as Shape) : undefined;
}

export function setData(obj: FabricObject, data: ObjectData): void {
  (obj as TaggedObject).data = data;
}

/** Scale factor of a calibration; 1 without one or when it is 0 or not a number. */
export function scaleOf(cal: { scaleFactor: number } | null | undefined): number {
  const sf = cal?.scaleFactor;
  return typeof sf === 'number' && sf !== 0 && !Number.isNaN(sf) ? sf : 1;
}

/**
 * Interaction settings of a shape drawing by its type: lines and freehand paths
 * are only moved (no handles, no scaling); a line gets its pick margin; every
 * drawing is pickable exactly when its record is not locked.
 *
 * No drawing keeps a cached bitmap. The shapes are a few strokes each, which
 * the surface paints directly far faster than it can rebuild and blit a cache
 * per object: at 2,000 shapes a redraw drops from about 75 ms to about 11 ms,
 * and a zoom step (which throws every cache away) from 250 ms or more.
 *
 * The outline keeps its width while a drawing is scaled or flipped by its
 * handles: a drawing rebuilt from its record is drawn at its new size with
 * scale 1, so a stroke scaled with the drawing would change width at the next
 * undo, redo or page load.
 */
export function applyHandling(obj: FabricObject, type: Shape['type'], locked: boolean): void {
  obj.set({ objectCaching: false, strokeUniform: true });
  if (type === 'line' || type === 'freehand') {
    obj.set({
      hasControls: false,
      lockScalingX: true,
      lockScalingY: true,
    });
  }
  if (type === 'line') obj.set({ padding: LINE_PICK_MARGIN });
  if (type === 'freehand') obj.set({ perPixelTargetFind: true, strokeLineCap: 'round', strokeLineJoin: 'round' });
  obj.set({ selectable: !locked, evented: !locked });
}

function pathText(shape: { path?: unknown; points?: readonly CanvasPoint[] }): string {
  if (typeof shape.path === 'string' && shape.path !== '') return shape.path;
  if (Array.isArray(shape.points) && shape.points.length > 0) return pointsToPath(shape.points);
  return 'M 0 0';
}

/**
 * A new drawing for `shape` at scale factor `sf` (pixels per unit), with the
 * record's look, or null for a type the canvas does not draw. The record is not
 * attached here.
 */
export function buildShapeObject(shape: Shape, sf: number): FabricObject | null {
  const look = {
    stroke: shape.strokeColor,
    strokeWidth: shape.strokeWidth,
    opacity: typeof shape.opacity === 'number' ? shape.opacity : 1,
    visible: shape.visible !== false,
  };
  const fill = shape.fillColor;
  let obj: FabricObject;
  switch (shape.type) {
    case 'line': {
      const s = shape.start ?? { x: 0, y: 0 };
      const e = shape.end ?? { x: 0, y: 0 };
      obj = new Line([s.x, s.y, e.x, e.y], { ...look, fill: 'transparent' });
      break;
    }
    case 'rectangle':
      obj = new Rect({
        ...look,
        fill,
        originX: 'left',
        originY: 'top',
        left: shape.x,
        top: shape.y,
        width: (shape.width ?? 0) * sf,
        height: (shape.height ?? 0) * sf,
        angle: shape.rotation ?? 0,
      });
      break;
    case 'circle':
      obj = new Ellipse({
        ...look,
        fill,
        originX: 'center',
        originY: 'center',
        left: shape.center?.x ?? 0,
        top: shape.center?.y ?? 0,
        rx: (shape.radiusX ?? 0) * sf,
        ry: (shape.radiusY ?? 0) * sf,
      });
      break;
    case 'polygon':
      obj = new Polygon(
        (shape.points ?? []).map((p) => ({ x: p.x, y: p.y })),
        { ...look, fill },
      );
      break;
    case 'freehand':
      obj = new Path(pathText(shape), { ...look, fill: 'transparent' });
      break;
    default:
      return null;
  }
  applyHandling(obj, shape.type, shape.locked === true);
  return obj;
}

/** (x, y) in the drawing's local frame (origin at its centre) mapped to canvas coordinates. */
export function transformLocalPoint(obj: FabricObject, x: number, y: number): CanvasPoint {
  const p = new Point(x, y).transform(obj.calcTransformMatrix());
  return { x: p.x, y: p.y };
}

function pathCommandPoints(obj: Path): CanvasPoint[] {
  const off = obj.pathOffset ?? new Point(0, 0);
  const out: CanvasPoint[] = [];
  for (const cmd of obj.path as TSimplePathData) {
    if (cmd[0] === 'M' || cmd[0] === 'L') {
      out.push(transformLocalPoint(obj, (cmd[1] as number) - off.x, (cmd[2] as number) - off.y));
    }
  }
  return out;
}

/**
 * The geometry fields of `shape`'s type as its drawing shows them now, in canvas
 * coordinates (also inside a multiple selection, whose matrix the object's own
 * transform includes). Sizes are not read here.
 */
export function readObjectGeometry(shape: Shape, obj: FabricObject): LiveGeometry & { path?: string } {
  switch (shape.type) {
    case 'line': {
      if (!(obj instanceof Line)) return {};
      const lp = obj.calcLinePoints();
      return {
        start: transformLocalPoint(obj, lp.x1, lp.y1),
        end: transformLocalPoint(obj, lp.x2, lp.y2),
      };
    }
    case 'rectangle': {
      // left/top with a top-left origin is the corner of the box with its stroke.
      // A rectangle flipped by dragging a side handle past the opposite side is
      // mirrored in its own frame: its shown top-left corner is then the local
      // right (or bottom) one, which is where an unflipped rebuild must start.
      // An unmirrored drawing on its own holds that corner as its position: read
      // as it is, since a corner found from the centre of a huge drawing (1e15 m
      // at 45 px per metre) is off by whole pixels.
      if (!obj.group && !obj.flipX && !obj.flipY && !obj.skewX && !obj.skewY && topLeftOrigin(obj)) {
        return { x: obj.left, y: obj.top };
      }
      const dim = boxSize(obj);
      const p = transformLocalPoint(obj, (obj.flipX ? 1 : -1) * (dim.x / 2), (obj.flipY ? 1 : -1) * (dim.y / 2));
      return { x: p.x, y: p.y };
    }
    case 'circle':
      return { center: transformLocalPoint(obj, 0, 0) };
    case 'polygon': {
      if (!(obj instanceof Polygon) || !Array.isArray(obj.points)) return {};
      const off = obj.pathOffset ?? new Point(0, 0);
      return { points: obj.points.map((p) => transformLocalPoint(obj, p.x - off.x, p.y - off.y)) };
    }
    case 'freehand': {
      if (!(obj instanceof Path) || !Array.isArray(obj.path)) return {};
      const points = pathCommandPoints(obj);
      return points.length > 0 ? { points, path: pointsToPath(points) } : {};
    }
    default:
      return {};
  }
}

/**
 * The size of a drawing's box with its stroke, in its own frame (before its
 * scaling). An outline that keeps its width while the drawing is scaled
 * (`strokeUniform`) is only 1 / scale as wide in that frame.
 */
function boxSize(obj: FabricObject): Point {
  if (!obj.strokeUniform) return obj._getNonTransformedDimensions();
  const sw = obj.strokeWidth;
  return new Point(obj.width + sw / Math.abs(obj.scaleX || 1), obj.height + sw / Math.abs(obj.scaleY || 1));
}

function topLeftOrigin(obj: FabricObject): boolean {
  return obj.originX === 'left' && obj.originY === 'top';
}

/** A box in canvas pixels by its corners. */
export interface Box {
  x1: number;
  y1: number;
  x2: number;
  y2: number;
}

/** An object's outer box as the surface reports it (stroke included), widened by its pick margin. */
export function pickBox(obj: FabricObject): Box {
  const r = obj.getBoundingRect();
  const m = obj.padding || 0;
  return { x1: r.left - m, y1: r.top - m, x2: r.left + r.width + m, y2: r.top + r.height + m };
}

/** The selected objects that carry records: a multi-selection's members, or the selected object. */
export function selectedShapeObjects(canvas: Canvas): FabricObject[] {
  const active = canvas.getActiveObject();
  if (!active) return [];
  const members = active instanceof ActiveSelection ? active.getObjects() : [active];
  return members.filter((o) => shapeOf(o) !== undefined);
}

export function isHighlighted(obj: FabricObject): boolean {
  return (obj as TaggedObject)._originalStrokeWidth !== undefined;
}

/** Cyan stroke, width + 2 and a cyan glow; the drawing's own stroke is remembered. */
export function highlight(obj: FabricObject): void {
  const t = obj as TaggedObject;
  if (!isHighlighted(obj)) {
    t._originalStroke = typeof obj.stroke === 'string' ? obj.stroke : null;
    t._originalStrokeWidth = obj.strokeWidth;
  }
  const own = t._originalStrokeWidth;
  const base = typeof own === 'number' && own !== 0 && !Number.isNaN(own) ? own : 2;
  obj.set({
    stroke: HIGHLIGHT_COLOR,
    strokeWidth: base + 2,
    shadow: new Shadow({ color: HIGHLIGHT_COLOR, blur: 15, offsetX: 0, offsetY: 0 }),
  });
  obj.setCoords();
}

/** Puts the remembered stroke back, forgets it and removes the glow. */
export function unhighlight(obj: FabricObject): void {
  const t = obj as TaggedObject;
  if (!isHighlighted(obj)) return;
  obj.set({ stroke: t._originalStroke ?? null, strokeWidth: t._originalStrokeWidth, shadow: null });
  delete t._originalStroke;
  delete t._originalStrokeWidth;
  obj.setCoords();
}

/** The stroke the drawing has without its highlight. */
export function ownStroke(obj: FabricObject): { stroke: string | null; strokeWidth: number } {
  const t = obj as TaggedObject;
  if (isHighlighted(obj)) return { stroke: t._originalStroke ?? null, strokeWidth: t._originalStrokeWidth ?? 0 };
  return { stroke: typeof obj.stroke === 'string' ? obj.stroke : null, strokeWidth: obj.strokeWidth };
}

/**
 * A copy of a shape drawing made at once: same kind, geometry, transform, fill,
 * opacity and visibility, in its own stroke without glow, placed where the
 * drawing lies on the canvas (also when it is held by a multiple selection).
 * No record is attached and the interaction settings are the caller's.
 */
export function copyShapeObject(obj: FabricObject): FabricObject | null {
  const { stroke, strokeWidth } = ownStroke(obj);
  // Canvas-space transform: for a member of a multiple selection this folds in the selection.
  const placed = obj.group ? canvasTransform(obj) : null;
  const props = {
    ...obj.toObject(),
    stroke,
    strokeWidth,
    shadow: null,
    ...(placed?.props ?? {}),
  } as Record<string, unknown>;
  delete props.type;
  delete props.version;
  let copy: FabricObject;
  if (obj instanceof Line) {
    const lp = obj.calcLinePoints();
    copy = new Line([lp.x1, lp.y1, lp.x2, lp.y2], props);
  } else if (obj instanceof Polygon) {
    copy = new Polygon(
      obj.points.map((p) => ({ x: p.x, y: p.y })),
      props,
    );
  } else if (obj instanceof Path) {
    copy = new Path(obj.path.map((c) => [...c]) as TSimplePathData, props);
  } else if (obj instanceof Ellipse) {
    copy = new Ellipse(props);
  } else if (obj instanceof Rect) {
    copy = new Rect(props);
  } else {
    return null;
  }
  if (placed) copy.setPositionByOrigin(placed.origin, copy.originX, copy.originY);
  copy.setCoords();
  return copy;
}

/**
 * The canvas-space transform of an object held by a group or multiple
 * selection, and where its origin point lies on the canvas. The copy is placed
 * by that origin, not by its centre: for a rectangle (origin at the top-left of
 * its box) the centre moves with the stroke width, and a copy in its own
 * thinner stroke placed by the highlighted drawing's centre would land a pixel
 * off.
 */
function canvasTransform(obj: FabricObject) {
  const d = util.qrDecompose(obj.calcTransformMatrix());
  const dim = boxSize(obj);
  const side = (o: unknown, far: string, near: string) => (o === far ? 0.5 : o === near ? -0.5 : 0);
  const local = { x: side(obj.originX, 'right', 'left') * dim.x, y: side(obj.originY, 'bottom', 'top') * dim.y };
  const origin = transformLocalPoint(obj, obj.flipX ? -local.x : local.x, obj.flipY ? -local.y : local.y);
  return {
    props: {
      angle: d.angle,
      scaleX: d.scaleX,
      scaleY: d.scaleY,
      skewX: d.skewX,
      skewY: d.skewY,
      flipX: false,
      flipY: false,
    },
    origin: new Point(origin.x, origin.y),
  };
}
