// The drawing surface: fabric's interactive canvas with two ways of not
// redrawing every shape when only a little changed.
//
// - Marks on the top layer: a marker object flagged with `onTopLayer` (the snap
//   ring) stays in the object list, as every other object does, but the live
//   view draws it on the upper canvas instead of the shapes' layer, so moving it
//   repaints one small circle instead of thousands of shapes. Pictures rendered
//   through other contexts (the exports) still draw it where it stands.
// - Gesture bitmap: during a continuous wheel zoom or pan, the shapes' layer is
//   one bitmap of the scene taken when the gesture began, scaled and moved with
//   the view transform; once the view has been still for GESTURE_SETTLE_MS the
//   vectors are drawn again. At rest every drawing is where its record says.
// - No hover search while the view moves: fabric looks for the object under the
//   pointer at every pointer move and wheel step, which at thousands of shapes
//   costs more than the frame itself (20 ms and more per move in WebKitGTK).
//   A pan or a wheel step needs no target, so the search is skipped for them.
import { Canvas, type FabricObject, type TMat2D, type TPointerEvent } from 'fabric';

/**
 * How long, and for how many frames, the view must stay still before the
 * vectors are drawn again. Counting frames too keeps a gesture whole on a slow
 * machine, where the next input may come later than the time alone allows.
 */
export const GESTURE_SETTLE_MS = 120;
export const GESTURE_SETTLE_FRAMES = 6;

interface GestureBitmap {
  picture: HTMLCanvasElement;
  /** the view transform the picture was taken in */
  view: TMat2D;
}

type TopLayerFlag = FabricObject & { onTopLayer?: boolean };

/** True for the objects the live view draws on the top layer. */
export function drawnOnTopLayer(obj: FabricObject): boolean {
  return (obj as TopLayerFlag).onTopLayer === true;
}

/** Lets the live view draw `obj` on the top layer, above everything else. */
export function placeOnTopLayer(obj: FabricObject): void {
  (obj as TopLayerFlag).onTopLayer = true;
}

export class MeasureSurface extends Canvas {
  private gesture: GestureBitmap | null = null;
  private settleFrame: number | null = null;
  private lastViewChange = 0;
  private stillFrames = 0;
  /** whether the top layer shows marks now (a removed mark must be wiped too) */
  private marksShown = false;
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

  /**
   * Installs a view transform as one step of a continuous gesture: the next
   * frames show the scene's bitmap moved with the view, and the vectors come
   * back once the view has been still for a moment.
   */
  moveViewInGesture(vpt: TMat2D): void {
    if (!this.gesture) this.gesture = this.takeGestureBitmap();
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

  /** Ends a gesture at once: the vectors are drawn at the next frame. */
  endGesture(): void {
    if (this.settleFrame !== null) cancelAnimationFrame(this.settleFrame);
    this.settleFrame = null;
    if (!this.gesture) return;
    this.gesture = null;
    this.requestRenderAll();
  }

  /** Whether the shapes' layer shows the gesture bitmap instead of its vectors. */
  inGesture(): boolean {
    return this.gesture !== null;
  }

  private takeGestureBitmap(): GestureBitmap | null {
    // a pending redraw first, so the picture shows the scene as it is now
    if (this.nextRenderHandle) this.renderAll();
    const source = this.lowerCanvasEl;
    if (source.width === 0 || source.height === 0) return null;
    const picture = document.createElement('canvas');
    picture.width = source.width;
    picture.height = source.height;
    // of the same kind as the shapes' layer (in memory), which draws it at every frame
    const ctx = picture.getContext('2d', { willReadFrequently: true });
    if (!ctx) return null;
    ctx.drawImage(source, 0, 0);
    return { picture, view: [...this.viewportTransform] as TMat2D };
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
      this.drawGestureBitmap(ctx, this.gesture);
      return;
    }
    super.renderCanvas(ctx, live ? objects.filter((o) => !drawnOnTopLayer(o)) : objects);
    // the top layer follows the view, which a full redraw may just have changed
    if (live && (this.marksShown || this.hasTopLayerMarks())) this.renderTop();
  }

  private drawGestureBitmap(ctx: CanvasRenderingContext2D, gesture: GestureBitmap): void {
    const v = this.viewportTransform;
    const from = gesture.view;
    // the bitmap's pixels belong to the view `from`; map them into the view `v`
    const s = v[0] / from[0];
    const retina = this.getRetinaScaling();
    ctx.save();
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = typeof this.backgroundColor === 'string' ? this.backgroundColor : '#000';
    ctx.fillRect(0, 0, ctx.canvas.width, ctx.canvas.height);
    ctx.setTransform(s, 0, 0, s, (v[4] - from[4] * s) * retina, (v[5] - from[5] * s) * retina);
    ctx.imageSmoothingEnabled = true;
    ctx.drawImage(gesture.picture, 0, 0);
    ctx.restore();
    if (this.marksShown || this.hasTopLayerMarks()) this.renderTop();
  }

  private hasTopLayerMarks(): boolean {
    return this._objects.some((o) => o.visible && drawnOnTopLayer(o));
  }

  override renderTopLayer(ctx: CanvasRenderingContext2D): void {
    super.renderTopLayer(ctx);
    const marks = this._objects.filter((o) => o.visible && drawnOnTopLayer(o));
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
    return super.dispose();
  }
}
