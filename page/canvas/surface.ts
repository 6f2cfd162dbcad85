// The drawing surface: fabric's interactive canvas with two ways of not
// redrawing every shape when only a little changed.
//
// - Marks on the top layer: a marker object flagged with `onTopLayer` (the snap
//   ring) stays in the object list, as every other object does, but the live
//   view draws it on the upper canvas instead of the shapes' layer, so moving it
//   repaints one small circle instead of thousands of shapes. Pictures rendered
//   through other contexts (the exports) still draw it where it stands.
// - Moved layer: during a continuous wheel zoom or pan, the shapes' layer is
//   not drawn at all. It keeps the scene as it was when the gesture began, and
//   the element itself is scaled and moved with the view transform (a CSS
//   transform: the engine shows the canvas's pixels moved, without a script
//   drawing them into the canvas again and the whole canvas then going to the
//   screen anew), over the surface's background colour where it no longer
//   covers the view.
//   Once the view has been still for GESTURE_SETTLE_MS the vectors are drawn
//   again and the element put back in place, in the same frame. At rest every
//   drawing is where its record says.
// - No hover search while the view moves: fabric looks for the object under the
//   pointer at every pointer move and wheel step, which at thousands of shapes
//   costs more than the frame itself (20 ms and more per move in WebKitGTK).
//   A pan or a wheel step needs no target, so the search is skipped for them.
//   Other moves still search, but an object whose corners lie wholly above,
//   below or to one side of the pointer is passed over before fabric's own
//   test, which could not hit it either; the corners are kept as plain numbers.
import { ActiveSelection, Canvas, type FabricObject, type Point, type TMat2D, type TPointerEvent } from 'fabric';

/**
 * How long, and for how many frames, the view must stay still before the
 * vectors are drawn again. Counting frames too keeps a gesture whole on a slow
 * machine, where the next input may come later than the time alone allows.
 */
export const GESTURE_SETTLE_MS = 120;
export const GESTURE_SETTLE_FRAMES = 6;

/**
 * An object's corners as fabric last placed them (`setCoords`), as plain
 * numbers, with its pick margin. Reading them from the objects themselves at
 * every pointer move cost about 4 ms at 5,000 shapes in WebKitGTK.
 */
interface PickBox {
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
  /** the corners' heights: tl, tr, br, bl */
  ys: [number, number, number, number];
  padding: number;
}

function pickBoxOf(obj: FabricObject): PickBox | null {
  const a = obj.aCoords;
  if (!a) return null;
  return {
    minX: Math.min(a.tl.x, a.tr.x, a.br.x, a.bl.x),
    maxX: Math.max(a.tl.x, a.tr.x, a.br.x, a.bl.x),
    minY: Math.min(a.tl.y, a.tr.y, a.br.y, a.bl.y),
    maxY: Math.max(a.tl.y, a.tr.y, a.br.y, a.bl.y),
    ys: [a.tl.y, a.tr.y, a.br.y, a.bl.y],
    padding: obj.padding,
  };
}

/** Numbers per object in `StackedBoxes.values`: minX, maxX, minY, maxY, the four corners' heights, padding. */
const BOX_NUMBERS = 9;

/**
 * Whether fabric's test of the object whose box starts at `at` in `v` must
 * fail at the scene point `p`. The corners are widened by the pick margin (a
 * margin turned with the object moves a corner by at most √2 times the margin)
 * and a little more for rounding. `p` fails when it lies above, below or left
 * of them. Right of them it fails too, except on the height of a corner:
 * fabric's test casts a ray from `p` to the left and counts the sides it
 * crosses, and a ray that passes through a corner may count one side twice or
 * not at all, so fabric decides there itself. Elsewhere the ray crosses two
 * sides of the (convex) box or none, well inside each side. An object without
 * corners (NaN) is never passed by.
 */
function passesBy(v: Float64Array, at: number, p: Point, zoom: number): boolean {
  const minX = v[at]!;
  const maxX = v[at + 1]!;
  const minY = v[at + 2]!;
  const maxY = v[at + 3]!;
  const slack =
    1.5 * Math.abs(v[at + 8]! / zoom) + 1e-6 * (1 + Math.abs(minX) + Math.abs(maxX) + Math.abs(minY) + Math.abs(maxY));
  if (p.y < minY - slack || p.y > maxY + slack || p.x < minX - slack) return true;
  if (!(p.x > maxX + slack)) return false;
  for (let k = at + 4; k < at + 8; k++) if (Math.abs(p.y - v[k]!) <= slack) return false;
  return true;
}

/**
 * The pick boxes laid out in the stacking order of one object list,
 * BOX_NUMBERS numbers an object (NaN for an object without corners), so that the hover
 * search's pass over thousands of objects reads numbers in a row instead of
 * looking every object up in a map (about 1 ms a move at 5,000 shapes in
 * WebKitGTK). It holds for the list it was made from (`order`); the surface
 * makes it again when its own list differs in any place.
 */
interface StackedBoxes {
  order: FabricObject[];
  slots: Map<FabricObject, number>;
  values: Float64Array;
}

function writeBox(values: Float64Array, slot: number, box: PickBox | undefined): void {
  const at = slot * BOX_NUMBERS;
  if (!box) {
    values.fill(NaN, at, at + BOX_NUMBERS);
    return;
  }
  values[at] = box.minX;
  values[at + 1] = box.maxX;
  values[at + 2] = box.minY;
  values[at + 3] = box.maxY;
  values.set(box.ys, at + 4);
  values[at + 8] = box.padding;
}

interface MovedLayer {
  /** the view transform the shapes' layer was last drawn in */
  view: TMat2D;
  /** the container's own background and clipping, put back when the gesture ends */
  background: string;
  overflow: string;
}

type TopLayerFlag = FabricObject & { onTopLayer?: boolean };

/** True for the objects the live view draws on the top layer. */
export function drawnOnTopLayer(obj: FabricObject): boolean {
  return (obj as TopLayerFlag).onTopLayer === true;
}

/** Lets the live view draw `obj` on the top layer, above everything else; call it before adding `obj`. */
export function placeOnTopLayer(obj: FabricObject): void {
  (obj as TopLayerFlag).onTopLayer = true;
}

export class MeasureSurface extends Canvas {
  private gesture: MovedLayer | null = null;
  /** the gesture whose moves the shapes' layer and its container show, until the vectors are drawn again */
  private layerMoved: MovedLayer | null = null;
  private settleFrame: number | null = null;
  private lastViewChange = 0;
  private stillFrames = 0;
  /** whether the top layer shows marks now (a removed mark must be wiped too) */
  private marksShown = false;
  /**
   * The top layer's marks on the surface, kept as they are added and removed:
   * a pass over thousands of objects to find them cost several ms at every
   * moved ring in WebKitGTK, where reading a flag an object lacks is slow.
   */
  private readonly topMarks = new Set<FabricObject>();
  /** each object's corners as last placed, kept by its `setCoords` (a pick margin is set before adding) */
  private readonly pickBoxes = new Map<FabricObject, PickBox>();
  /** the same boxes in the stacking order the last hover search saw */
  private stacked: StackedBoxes | null = null;
  /** a pan is in progress: pointer moves look for no object under the pointer */
  private panning = false;

  /** Starts or ends a pan, during which the pointer's moves search no target. */
  setPanning(panning: boolean): void {
    this.panning = panning;
  }

  override findTarget(e: TPointerEvent): ReturnType<Canvas['findTarget']> {
    if (this.panning || e.type === 'wheel') return { subTargets: [], currentSubTargets: [] };
    return super.findTarget(e);
  }

  override _onObjectAdded(obj: FabricObject): void {
    this.followCoords(obj);
    super._onObjectAdded(obj);
    if (drawnOnTopLayer(obj)) this.topMarks.add(obj);
  }

  override _onObjectRemoved(obj: FabricObject): void {
    super._onObjectRemoved(obj);
    this.topMarks.delete(obj);
    this.pickBoxes.delete(obj);
    // laid out again at the next search; until then it would hold the object
    this.stacked = null;
  }

  /** Has the object's every `setCoords` (fabric's and ours) refresh its pick box while it is here. */
  private followCoords(obj: FabricObject): void {
    const tagged = obj as FabricObject & { followedBy?: MeasureSurface };
    if (tagged.followedBy === this) return;
    tagged.followedBy = this;
    const setCoords = obj.setCoords;
    obj.setCoords = function (this: FabricObject) {
      setCoords.call(this);
      tagged.followedBy?.notePlaced(this);
    };
  }

  private notePlaced(obj: FabricObject): void {
    if (obj.canvas !== this) return;
    const box = pickBoxOf(obj);
    if (box) this.pickBoxes.set(obj, box);
    else this.pickBoxes.delete(obj);
    const stacked = this.stacked;
    const slot = stacked?.slots.get(obj);
    if (slot !== undefined) writeBox(stacked!.values, slot, box ?? undefined);
  }

  /** The pick boxes in the order of `objects`, made again if that order is not the one they were laid out in. */
  private stackedBoxes(objects: FabricObject[]): Float64Array {
    const held = this.stacked;
    if (held && held.order.length === objects.length) {
      const order = held.order;
      let same = true;
      for (let i = 0; i < objects.length; i++)
        if (order[i] !== objects[i]) {
          same = false;
          break;
        }
      if (same) return held.values;
    }
    const values = new Float64Array(objects.length * BOX_NUMBERS);
    const slots = new Map<FabricObject, number>();
    objects.forEach((o, i) => {
      slots.set(o, i);
      writeBox(values, i, this.pickBoxes.get(o));
    });
    this.stacked = { order: objects.slice(), slots, values };
    return values;
  }

  /** The top layer's visible marks in stacking order. */
  private shownMarks(): FabricObject[] {
    const marks = [...this.topMarks].filter((o) => o.visible);
    if (marks.length > 1) marks.sort((a, b) => this._objects.indexOf(a) - this._objects.indexOf(b));
    return marks;
  }

  override searchPossibleTargets(objects: FabricObject[], pointer: Point): ReturnType<Canvas['searchPossibleTargets']> {
    if (objects !== this._objects) return super.searchPossibleTargets(objects, pointer);
    const zoom = this.getZoom();
    // members of a multiple selection are placed through it: fabric's test alone decides
    const active = this._activeObject;
    const members = active instanceof ActiveSelection ? new Set(active.getObjects()) : null;
    const v = this.stackedBoxes(objects);
    const near: FabricObject[] = [];
    for (let i = 0, at = 0; i < objects.length; i++, at += BOX_NUMBERS) {
      const o = objects[i]!;
      if (members?.has(o) || !passesBy(v, at, pointer, zoom)) near.push(o);
    }
    return super.searchPossibleTargets(near, pointer);
  }

  /**
   * Installs a view transform as one step of a continuous gesture: the next
   * frames show the scene's bitmap moved with the view, and the vectors come
   * back once the view has been still for a moment.
   */
  moveViewInGesture(vpt: TMat2D): void {
    if (!this.gesture) this.gesture = this.startMovedLayer();
    this.setViewportTransform(vpt);
    this.lastViewChange = performance.now();
    this.stillFrames = 0;
    if (this.gesture && this.settleFrame === null) this.settleFrame = requestAnimationFrame(this.watchSettle);
  }

  /** Counts the frames the view stays still and ends the gesture once it rests. */
  private readonly watchSettle = (): void => {
    this.settleFrame = null;
    if (!this.gesture) return;
    this.stillFrames += 1;
    if (this.stillFrames >= GESTURE_SETTLE_FRAMES && performance.now() - this.lastViewChange >= GESTURE_SETTLE_MS) {
      this.endGesture();
      return;
    }
    this.settleFrame = requestAnimationFrame(this.watchSettle);
  };

  /**
   * Ends a gesture at once: the vectors are drawn at the next frame, and the
   * layer is put back in place in the same frame.
   */
  endGesture(): void {
    if (this.settleFrame !== null) cancelAnimationFrame(this.settleFrame);
    this.settleFrame = null;
    if (!this.gesture) return;
    this.gesture = null;
    this.requestRenderAll();
  }

  /**
   * Where the surface lies in the window, as fabric reads it from the shapes'
   * layer (for every pointer position): while a gesture moves that layer, it
   * is read as the layer lies at rest, so that pointer positions stay right.
   */
  override calcOffset(): ReturnType<Canvas['calcOffset']> {
    const style = this.lowerCanvasEl.style;
    const moved = style.transform;
    if (!moved) return super.calcOffset();
    style.transform = '';
    try {
      return super.calcOffset();
    } finally {
      style.transform = moved;
    }
  }

  /** A new size clears the shapes' layer: a gesture ends first, so that it is drawn again at once. */
  override setDimensions(...args: Parameters<Canvas['setDimensions']>): void {
    this.endGesture();
    super.setDimensions(...args);
  }

  /**
   * Ends the selection sweep of the press in progress: its rectangle leaves the
   * top layer, stops following the pointer and selects nothing at the release.
   */
  endSweep(): void {
    if (!this._groupSelector) return;
    this._groupSelector = null;
    this.renderTop();
  }

  /** Whether the shapes' layer is shown moved with a gesture instead of drawn in the view now. */
  inGesture(): boolean {
    return this.gesture !== null;
  }

  /**
   * Starts moving the shapes' layer as it is now: a pending redraw first, so
   * that it shows the scene as it stands; the surface's container shows the
   * background colour where the moved layer leaves the view uncovered.
   */
  private startMovedLayer(): MovedLayer | null {
    if (this.nextRenderHandle) this.renderAll();
    this.settleLayer();
    const layer = this.lowerCanvasEl;
    if (layer.width === 0 || layer.height === 0) return null;
    const box = this.wrapperEl.style;
    const moved = {
      view: [...this.viewportTransform] as TMat2D,
      background: box.backgroundColor,
      overflow: box.overflow,
    };
    box.backgroundColor = typeof this.backgroundColor === 'string' ? this.backgroundColor : '#000';
    box.overflow = 'hidden';
    // No layer of its own (will-change): in WebKitGTK under a software
    // compositor, moving one cost more per frame than painting the moved canvas.
    layer.style.transformOrigin = '0 0';
    this.layerMoved = moved;
    return moved;
  }

  /** Puts the shapes' layer and its container back as they are at rest, once a gesture has moved them. */
  private settleLayer(): void {
    const moved = this.layerMoved;
    if (!moved) return;
    this.layerMoved = null;
    const layer = this.lowerCanvasEl.style;
    layer.transform = '';
    layer.transformOrigin = '';
    const box = this.wrapperEl.style;
    box.backgroundColor = moved.background;
    box.overflow = moved.overflow;
  }

  /**
   * Draws one piece of a picture into `g` as `toCanvasElement` draws a whole
   * one: every object through the view `vpt`, over a `width` × `height` area,
   * without controls; the surface's own view and size are put back at once.
   */
  renderPictureStrip(g: CanvasRenderingContext2D, vpt: TMat2D, width: number, height: number): void {
    const saved = {
      vpt: this.viewportTransform,
      width: this.width,
      height: this.height,
      retina: this.enableRetinaScaling,
      skipControls: this.skipControlsDrawing,
    };
    this.enableRetinaScaling = false;
    this.viewportTransform = vpt;
    this.width = width;
    this.height = height;
    this.skipControlsDrawing = true;
    this.calcViewportBoundaries();
    try {
      this.renderCanvas(g, this._objects);
    } finally {
      this.viewportTransform = saved.vpt;
      this.width = saved.width;
      this.height = saved.height;
      this.calcViewportBoundaries();
      this.enableRetinaScaling = saved.retina;
      this.skipControlsDrawing = saved.skipControls;
    }
  }

  override renderCanvas(ctx: CanvasRenderingContext2D, objects: FabricObject[]): void {
    const live = ctx === this.getContext();
    if (live && this.gesture) {
      this.moveLayer(this.gesture);
      return;
    }
    if (live) this.settleLayer();
    const marks = this.topMarks;
    super.renderCanvas(ctx, live && marks.size > 0 ? objects.filter((o) => !marks.has(o)) : objects);
    // the top layer follows the view, which a full redraw may just have changed
    if (live && (this.marksShown || this.hasTopLayerMarks())) this.renderTop();
  }

  /** Shows the shapes' layer, drawn in the view the gesture began with, in the view now. */
  private moveLayer(moved: MovedLayer): void {
    const v = this.viewportTransform;
    const from = moved.view;
    // the layer's pixels belong to the view `from`; map them into the view `v` (CSS pixels)
    const s = v[0] / from[0];
    this.lowerCanvasEl.style.transform = `matrix(${s}, 0, 0, ${s}, ${v[4] - from[4] * s}, ${v[5] - from[5] * s})`;
    if (this.marksShown || this.hasTopLayerMarks()) this.renderTop();
  }

  private hasTopLayerMarks(): boolean {
    return this.shownMarks().length > 0;
  }

  override renderTopLayer(ctx: CanvasRenderingContext2D): void {
    super.renderTopLayer(ctx);
    const marks = this.shownMarks();
    this.marksShown = marks.length > 0;
    if (marks.length === 0) return;
    const v = this.viewportTransform;
    ctx.save();
    ctx.transform(v[0], v[1], v[2], v[3], v[4], v[5]);
    for (const mark of marks) mark.render(ctx);
    ctx.restore();
  }

  override dispose(): ReturnType<Canvas['dispose']> {
    if (this.settleFrame !== null) cancelAnimationFrame(this.settleFrame);
    this.settleFrame = null;
    this.gesture = null;
    this.settleLayer();
    this.stacked = null;
    return super.dispose();
  }
}
