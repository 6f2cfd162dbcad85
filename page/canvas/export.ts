// PNG pictures of the canvas (as seen, or in canvas pixels one to one), the
// selection helpers used before making them, and the print-area drag.
import { Ellipse, Line, Rect, util, type Canvas, type FabricObject, type TMat2D } from 'fabric';
import { DEFAULT_STROKE, type CanvasPoint, type ExportImage, type PixelRect } from '../model';
import type { CanvasContext } from './context';
import type { MeasureSurface } from './surface';
import { unhighlightAll } from './selection';
import { pickBox, readObjectGeometry, selectedShapeObjects, shapeOf, type Box } from './shapeObjects';

const clamp = (m: number, lo: number, hi: number) => Math.min(hi, Math.max(lo, m));
/** the current-view picture may be rendered up to 12 times the canvas size, the region pictures up to 6 */
export const MAX_VIEW_MULTIPLIER = 12;
export const MAX_REGION_MULTIPLIER = 6;

/**
 * The largest bitmap this engine is known to make (Chromium and WebKit: sides
 * up to 65535 px, at most 16384² pixels in all). A bigger one comes back blank.
 */
const KNOWN_MAX_SIDE = 65535;
const KNOWN_MAX_AREA = 16384 * 16384;

interface Region {
  left: number;
  top: number;
  width: number;
  height: number;
}

/** Whether a rendered bitmap holds a picture: the surface paints every pixel opaque first. */
function holdsPicture(el: HTMLCanvasElement): boolean {
  if (el.width < 1 || el.height < 1) return false;
  const ctx = el.getContext('2d');
  if (!ctx) return false;
  return ctx.getImageData(el.width - 1, el.height - 1, 1, 1).data[3] !== 0;
}

function release(el: HTMLCanvasElement): void {
  el.width = 0;
  el.height = 0;
}

/**
 * Renders the canvas at `m` (a region of it when given, in the view now in
 * force). When the platform cannot make a bitmap that large, the picture is
 * rendered at the largest multiplier that fits instead, and the console says so.
 */
function renderBitmap(canvas: Canvas, m: number, region?: Region): HTMLCanvasElement {
  const attempt = (k: number): HTMLCanvasElement | null => {
    const el = canvas.toCanvasElement(k, region);
    if (holdsPicture(el)) return el;
    release(el);
    return null;
  };
  const first = attempt(m);
  if (first) return first;
  const w = region?.width ?? canvas.getWidth();
  const h = region?.height ?? canvas.getHeight();
  // First the largest multiplier within the known limits, then a search below it.
  let hi = Math.min(m, KNOWN_MAX_SIDE / w, KNOWN_MAX_SIDE / h, Math.sqrt(KNOWN_MAX_AREA / (w * h))) * 0.999;
  let found = hi < m ? attempt(hi) : null;
  let used = hi;
  if (!found) {
    let lo = Math.min(1, hi);
    for (let i = 0; i < 8 && hi - lo > 0.01; i++) {
      const mid = (lo + hi) / 2;
      const el = attempt(mid);
      if (el) {
        if (found) release(found);
        found = el;
        used = mid;
        lo = mid;
      } else hi = mid;
    }
  }
  if (!found) {
    used = Math.min(1, m);
    found = canvas.toCanvasElement(used, region);
  }
  console.warn(
    `[Export] A ${Math.floor(w * m)} × ${Math.floor(h * m)} px picture exceeds the largest bitmap; rendered at multiplier ${used.toFixed(2)} (${found.width} × ${found.height} px) instead of ${m}`,
  );
  return found;
}

function toPng(el: HTMLCanvasElement): string {
  const url = el.toDataURL('image/png');
  release(el);
  return url;
}

/**
 * Receives a picture strip by strip, top to bottom: `rows` full rows of RGBA
 * pixels. It answers false to stop the rendering (the picture is then not
 * wanted in this form).
 */
export type StripSink = (rgba: Uint8ClampedArray, rows: number) => Promise<boolean>;

/** The size of a picture handed to a `StripSink`, in pixels. */
export interface StripPictureSize {
  width: number;
  height: number;
}

const IDENTITY: TMat2D = [1, 0, 0, 1, 0, 0];

/** about this many bytes of RGBA pixels are rendered at a time */
const STRIP_BYTES = 16 << 20;

/**
 * How many rows a glow or shadow reaches beyond its object at `scale` (the
 * picture's pixels per canvas pixel): the engine blurs with a spread of about
 * three times half the blur, plus the offset. A strip is drawn with that many
 * rows more above and below (within the picture), so the blurs in it are made
 * from everything they cover, as in the whole picture.
 */
function shadowReach(canvas: MeasureSurface, scale: number): number {
  let reach = 0;
  for (const o of canvas.getObjects()) {
    const sh = o.visible ? o.shadow : null;
    if (!sh) continue;
    const own = o.getObjectScaling();
    const k = Math.max(Math.abs(own.x), Math.abs(own.y));
    reach = Math.max(reach, k * (1.5 * sh.blur + Math.max(Math.abs(sh.offsetX), Math.abs(sh.offsetY))));
  }
  return reach > 0 ? Math.ceil(reach * scale) + 2 : 0;
}

/**
 * Renders the region (the whole canvas when none) at `m` in the view `view`,
 * in horizontal strips, and hands each strip to `take` before the next is
 * drawn; only one strip's bitmap is held. Each strip is drawn as the whole
 * picture would be (fabric's own rendering with the view scaled by `m` and
 * moved up by the strip's top row, a whole number of pixels), with the rows
 * that glows and shadows reach drawn around it. The engine still anti-aliases
 * a few edge pixels of long shapes a little differently in a smaller bitmap:
 * in Chromium about 1 sample in 10,000 differs, by at most 16 of 255, and in
 * WebKitGTK 1 in 6,000 by 1 (tests/browser/canvas-export-strips.test.ts,
 * bench/output-pdf-webkit.py). The surface's view is put back after each
 * strip, before anything else can run. Null when `take` stopped it.
 */
async function renderStrips(
  canvas: MeasureSurface,
  m: number,
  view: TMat2D,
  region: Region | undefined,
  take: StripSink,
): Promise<StripPictureSize | null> {
  const scaledWidth = (region?.width ?? canvas.width) * m;
  const scaledHeight = (region?.height ?? canvas.height) * m;
  const width = Math.floor(scaledWidth);
  const height = Math.floor(scaledHeight);
  if (width < 1 || height < 1) return null;
  const stripRows = Math.max(1, Math.min(height, Math.floor(STRIP_BYTES / (4 * width))));
  const el = document.createElement('canvas');
  el.width = width;
  el.height = stripRows;
  // of the same kind as the bitmap a whole picture is drawn on (an accelerated
  // one where the engine has it), so the strips' pixels are that picture's
  const g = el.getContext('2d');
  if (!g) return null;
  const zoom = view[0] * m;
  const tx = (view[4] - (region?.left ?? 0)) * m;
  const ty = (view[5] - (region?.top ?? 0)) * m;
  const margin = shadowReach(canvas, zoom);
  try {
    for (let top = 0; top < height; top += stripRows) {
      const rows = Math.min(stripRows, height - top);
      const from = Math.max(0, top - margin);
      const to = Math.min(height, top + rows + margin);
      if (to - from !== el.height) el.height = to - from;
      canvas.renderPictureStrip(g, [zoom, 0, 0, zoom, tx, ty - from], scaledWidth, to - from);
      if (!(await take(g.getImageData(0, top - from, width, rows).data, rows))) return null;
    }
  } finally {
    release(el);
  }
  return { width, height };
}

/**
 * The current-view picture at `multiplier` (clamped as `getExportData` does),
 * strip by strip into `take`; null without a surface or when `take` stopped it.
 */
export function exportViewStrips(
  ctx: CanvasContext,
  multiplier: number,
  take: StripSink,
): Promise<StripPictureSize | null> {
  const canvas = ctx.canvas;
  if (!canvas) return Promise.resolve(null);
  const m = clamp(multiplier, 1, MAX_VIEW_MULTIPLIER);
  return renderStrips(canvas, m, [...canvas.viewportTransform] as TMat2D, undefined, take);
}

/**
 * The rectangle of the canvas (the whole canvas when none) in canvas pixels
 * at `multiplier` (1 .. 6), strip by strip into `take`.
 */
export function exportBoundsStrips(
  ctx: CanvasContext,
  rect: PixelRect | undefined,
  multiplier: number,
  take: StripSink,
): Promise<StripPictureSize | null> {
  const canvas = ctx.canvas;
  if (!canvas) return Promise.resolve(null);
  const m = clamp(multiplier, 1, MAX_REGION_MULTIPLIER);
  return renderStrips(canvas, m, IDENTITY, rect, take);
}

/** The whole canvas as the user sees it, at `m`. */
function currentViewPicture(canvas: Canvas, m: number): string {
  return toPng(renderBitmap(canvas, m));
}

/**
 * Runs `render` with the identity view in force (canvas pixels one to one) and
 * puts the saved view back before returning, so the screen never shows it.
 */
function inIdentityView<T>(ctx: CanvasContext, render: (canvas: Canvas) => T): T {
  const canvas = ctx.canvas!;
  const saved = [...canvas.viewportTransform] as TMat2D;
  canvas.setViewportTransform([1, 0, 0, 1, 0, 0]);
  try {
    return render(canvas);
  } finally {
    canvas.setViewportTransform(saved);
    canvas.renderAll();
  }
}

/** A region of the canvas in canvas pixels at `m`, or null when it has no pixels. */
function regionPicture(canvas: Canvas, region: Region, m: number): string | null {
  if (!(Math.floor(region.width * m) >= 1 && Math.floor(region.height * m) >= 1)) return null;
  return toPng(renderBitmap(canvas, m, region));
}

function union(boxes: Box[]): Box {
  return boxes.reduce((u, b) => ({
    x1: Math.min(u.x1, b.x1),
    y1: Math.min(u.y1, b.y1),
    x2: Math.max(u.x2, b.x2),
    y2: Math.max(u.y2, b.y2),
  }));
}

/** The union padded and clipped at the canvas edges; null when nothing of it lies on the canvas. */
function paddedRegion(canvas: Canvas, box: Box, padding: number): Region | null {
  const left = Math.max(0, box.x1 - padding);
  const top = Math.max(0, box.y1 - padding);
  const width = Math.min(canvas.getWidth(), box.x2 + padding) - left;
  const height = Math.min(canvas.getHeight(), box.y2 + padding) - top;
  return width > 0 && height > 0 ? { left, top, width, height } : null;
}

// ---- exported operations --------------------------------------------------------------

export function exportPNG(ctx: CanvasContext): string {
  return ctx.canvas ? currentViewPicture(ctx.canvas, 2) : '';
}

export function getExportData(ctx: CanvasContext, multiplier = MAX_VIEW_MULTIPLIER): ExportImage {
  const canvas = ctx.canvas;
  if (!canvas) return { dataUrl: '', aspectRatio: 1 };
  const m = clamp(multiplier, 1, MAX_VIEW_MULTIPLIER);
  const w = canvas.getWidth() || 1;
  const h = canvas.getHeight() || 1;
  return { dataUrl: currentViewPicture(canvas, m), aspectRatio: h / w };
}

/** "page": the whole canvas; "selection": the selected shapes; anything else: every unlocked shape. */
export function exportRegion(ctx: CanvasContext, mode: string, padding = 40, multiplier = 4): string | null {
  const canvas = ctx.canvas;
  if (!canvas) return null;
  const m = clamp(multiplier, 1, MAX_REGION_MULTIPLIER);
  if (mode === 'page') {
    return inIdentityView(ctx, (c) =>
      regionPicture(c, { left: 0, top: 0, width: c.getWidth(), height: c.getHeight() }, m),
    );
  }
  const shapes =
    mode === 'selection'
      ? selectedShapeObjects(canvas)
      : canvas.getObjects().filter((o) => o.selectable && shapeOf(o) !== undefined);
  if (shapes.length === 0) return null;
  return inIdentityView(ctx, (c) => {
    const region = paddedRegion(c, union(shapes.map(pickBox)), padding);
    return region ? regionPicture(c, region, m) : null;
  });
}

export function exportShapeRegion(ctx: CanvasContext, padding = 40, multiplier = 4): string | null {
  return exportRegion(ctx, 'shapes', padding, multiplier);
}

/** The given rectangle of the canvas, as it is, in canvas pixels. */
export function exportBounds(ctx: CanvasContext, rect: PixelRect, multiplier = 4): string | null {
  if (!ctx.canvas) return null;
  const m = clamp(multiplier, 1, MAX_REGION_MULTIPLIER);
  return inIdentityView(ctx, (c) => regionPicture(c, rect, m));
}

/** A selected shape's box: a line by its ends, an ellipse by its centre and radii, others by corner and size. */
function selectionBox(obj: FabricObject): Box {
  const shape = shapeOf(obj)!;
  const d = util.qrDecompose(obj.calcTransformMatrix());
  if (obj instanceof Line) {
    const { start, end } = readObjectGeometry(shape, obj);
    if (start && end) {
      return {
        x1: Math.min(start.x, end.x),
        y1: Math.min(start.y, end.y),
        x2: Math.max(start.x, end.x),
        y2: Math.max(start.y, end.y),
      };
    }
  }
  if (obj instanceof Ellipse) {
    const rx = obj.rx * Math.abs(d.scaleX);
    const ry = obj.ry * Math.abs(d.scaleY);
    return { x1: d.translateX - rx, y1: d.translateY - ry, x2: d.translateX + rx, y2: d.translateY + ry };
  }
  // the corner of the drawn box (stroke included) where it lies on the canvas, also inside a multi-selection
  const outer = obj._getTransformedDimensions();
  const left = d.translateX - outer.x / 2;
  const top = d.translateY - outer.y / 2;
  const w = obj.width * Math.abs(d.scaleX);
  const h = obj.height * Math.abs(d.scaleY);
  return { x1: left, y1: top, x2: left + w, y2: top + h };
}

export function getSelectionBoundsPx(ctx: CanvasContext, padding = 40): PixelRect | null {
  const canvas = ctx.canvas;
  if (!canvas) return null;
  const shapes = selectedShapeObjects(canvas);
  if (shapes.length === 0) return null;
  const box = union(shapes.map(selectionBox));
  const region = paddedRegion(canvas, box, padding);
  if (!region) return null;
  console.log('[getSelectionBoundsPx] Objects:', shapes.length, 'bounds:', box, 'padding:', padding);
  return region;
}

export function hasActiveSelection(ctx: CanvasContext): boolean {
  return !!ctx.canvas?.getActiveObject();
}

export function deselectAll(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  canvas.discardActiveObject();
  unhighlightAll(ctx);
  canvas.renderAll();
}

// ---- the print-area drag ----------------------------------------------------------------

/** One armed or dragging area selection. */
export interface AreaSelectionState {
  callback: ((rect: PixelRect) => void) | null;
  start: CanvasPoint | null;
  rect: FabricObject | null;
  savedPick: Map<FabricObject, { selectable: boolean; evented: boolean }>;
  finish: (() => void) | null;
}

/** The area selection in force, or none. */
export class AreaSelection {
  current: AreaSelectionState | null = null;
}

const NO_AREA: PixelRect = { left: 0, top: 0, width: 0, height: 0 };
/** a kept area is more than this many canvas pixels wide and high */
const MIN_AREA_SIDE = 10;

/**
 * Arms the area drag: every object's pick settings are recorded and switched
 * off, drag selection and target finding too, so nothing can be picked, selected
 * or moved until it ends. A second start while one is armed or dragging ends
 * the first without calling it back (its settings restored, its rectangle gone)
 * and takes its place.
 */
export function startAreaSelection(ctx: CanvasContext, callback: (rect: PixelRect) => void): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  ctx.area.current?.finish?.();
  const savedPick = new Map<FabricObject, { selectable: boolean; evented: boolean }>();
  for (const o of canvas.getObjects()) {
    savedPick.set(o, { selectable: o.selectable, evented: o.evented });
    o.set({ selectable: false, evented: false });
  }
  const savedSkipTargetFind = canvas.skipTargetFind;
  canvas.selection = false;
  // also keeps the handles of a selected object from taking the press
  canvas.skipTargetFind = true;
  canvas.defaultCursor = 'crosshair';
  canvas.hoverCursor = 'crosshair';
  canvas.setCursor('crosshair');

  const state: AreaSelectionState = { callback, start: null, rect: null, savedPick, finish: null };
  ctx.area.current = state;

  const onDown = (opt: { e: Event; scenePoint: { x: number; y: number } }) => {
    if (!state.callback || (opt.e as MouseEvent).button !== 0) return;
    state.start = { x: opt.scenePoint.x, y: opt.scenePoint.y };
    if (state.rect) canvas.remove(state.rect);
    state.rect = new Rect({
      left: state.start.x,
      top: state.start.y,
      width: 0,
      height: 0,
      originX: 'left',
      originY: 'top',
      fill: 'rgba(255, 176, 32, 0.2)',
      stroke: DEFAULT_STROKE,
      strokeWidth: 2,
      selectable: false,
      evented: false,
    });
    canvas.add(state.rect);
    canvas.requestRenderAll();
  };
  const onMove = (opt: { scenePoint: { x: number; y: number } }) => {
    const s = state.start;
    if (!s || !state.rect) return;
    const p = opt.scenePoint;
    state.rect.set({
      left: Math.min(s.x, p.x),
      top: Math.min(s.y, p.y),
      width: Math.abs(p.x - s.x),
      height: Math.abs(p.y - s.y),
    });
    state.rect.setCoords();
    canvas.requestRenderAll();
  };
  const onUp = () => {
    const cb = state.callback;
    if (!state.start || !state.rect || !cb) return;
    const { left, top, width, height } = state.rect;
    finish();
    cb(width > MIN_AREA_SIDE && height > MIN_AREA_SIDE ? { left, top, width, height } : { ...NO_AREA });
  };
  const finish = () => {
    if (state.rect) canvas.remove(state.rect);
    for (const [o, pick] of savedPick) o.set(pick);
    canvas.skipTargetFind = savedSkipTargetFind;
    canvas.defaultCursor = 'default';
    canvas.hoverCursor = 'move';
    canvas.setCursor('default');
    canvas.selection = true;
    canvas.off('mouse:down', onDown);
    canvas.off('mouse:move', onMove);
    canvas.off('mouse:up', onUp);
    state.rect = null;
    state.callback = null;
    state.start = null;
    state.finish = null;
    if (ctx.area.current === state) ctx.area.current = null;
    canvas.requestRenderAll();
  };
  state.finish = finish;
  canvas.on('mouse:down', onDown);
  canvas.on('mouse:move', onMove);
  canvas.on('mouse:up', onUp);
}

/** Ends an armed or dragging area selection without calling back; nothing when none is started. */
export function cancelAreaSelection(ctx: CanvasContext): void {
  ctx.area.current?.finish?.();
}
