// Page loading: the background picture fitted into 90 % of the canvas and
// centred, and a page's shapes remapped when the canvas now has another size
// than when they were taken.
//
// Loads may overlap (a page switch while the previous page's picture is still
// decoding). Each load takes a token; a completion whose token is no longer the
// newest adds nothing and raises nothing, so the canvas ends showing only the
// last requested page. A picture load (`loadImage`) after a pending page load
// takes over the background; the page still gets its shapes and calibration.
import type { FabricImage } from 'fabric';
import { jsonCopy, keptPicture, type Calibration, type ProjectPage, type Shape } from '../model';
import { replaceCalibration } from './calibrationPicking';
import type { CanvasContext } from './context';
import { PlanPicture } from './planPicture';
import { fitScale, planRemap, type RemapPlan } from './remap';

const TAG = '[LoadPage]';

/** Bumped by every page load, picture load and clear; a completion with an older value is dropped. */
export class LoadGuard {
  page = 0;
  picture = 0;

  nextPage(): number {
    return ++this.page;
  }

  nextPicture(): number {
    return ++this.picture;
  }

  /** No load still pending completes (a cleared canvas, a tear-down). */
  invalidate(): void {
    this.page += 1;
    this.picture += 1;
  }
}

/** A page picture, drawn small without losing its thin lines (planPicture.ts). */
function decode(dataUrl: string): Promise<FabricImage> {
  return PlanPicture.fromURL(dataUrl);
}

/**
 * The picture of a page: read from the bytes it came from while the page keeps
 * them (no data-URL text made, nor decoded again), else from the page's text.
 * The engine's decode() ahead of the first drawing is not used: in this web
 * view an A1 page picture decoded so drew with other pixels.
 */
async function decodePage(page: ProjectPage): Promise<FabricImage> {
  const kept = keptPicture(page);
  const url =
    kept === null
      ? page.imageData!
      : URL.createObjectURL(new Blob([kept.bytes as Uint8Array<ArrayBuffer>], { type: kept.mediaType }));
  try {
    return await decode(url);
  } finally {
    if (kept !== null) URL.revokeObjectURL(url);
  }
}

/** Makes `img` the background: centre origin, fitted into 90 % of the canvas now, centred. */
function setBackground(ctx: CanvasContext, img: FabricImage): number {
  const canvas = ctx.canvas!;
  const W = canvas.getWidth();
  const H = canvas.getHeight();
  const s = fitScale(W, H, img.width, img.height);
  img.set({
    originX: 'center',
    originY: 'center',
    left: W / 2,
    top: H / 2,
    scaleX: s,
    scaleY: s,
    selectable: false,
    evented: false,
  });
  canvas.backgroundImage = img;
  canvas.requestRenderAll();
  return s;
}

export function loadImage(ctx: CanvasContext, dataUrl: string): void {
  if (!ctx.canvas) return;
  const token = ctx.loads.nextPicture();
  decode(dataUrl).then(
    (img) => {
      if (token !== ctx.loads.picture || !ctx.canvas) return;
      if (!img.width || !img.height) {
        console.warn('[LoadImage] The picture has no size; no background set');
        return;
      }
      setBackground(ctx, img);
      ctx.emit('imageLoaded', undefined);
    },
    (err: unknown) => {
      if (token === ctx.loads.picture) console.error('[LoadImage] The picture could not be decoded:', err);
    },
  );
}

export function clearBackground(ctx: CanvasContext): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  canvas.backgroundImage = undefined;
  canvas.requestRenderAll();
}

function logFirstShape(shapes: readonly Shape[]): void {
  const first = shapes[0];
  if (!first) return;
  console.log(`${TAG} First shape: ${first.type}`);
  const s = first as Partial<Record<'points' | 'start' | 'end' | 'center', unknown>> & { x?: number; y?: number };
  const fmt = (p: unknown) => JSON.stringify(p);
  if (Array.isArray(s.points)) {
    for (const p of s.points.slice(0, 2)) console.log(`  point ${fmt(p)}`);
  } else if (s.start !== undefined) {
    console.log(`  start ${fmt(s.start)}`);
    console.log(`  end ${fmt(s.end)}`);
  } else if (s.center !== undefined) {
    console.log(`  center ${fmt(s.center)}`);
  } else {
    console.log(`  x ${s.x} y ${s.y}`);
  }
}

export function loadPage(ctx: CanvasContext, page: ProjectPage): void {
  if (!ctx.canvas) return;
  ctx.clearCanvas();
  const token = ctx.loads.nextPage();
  const pictureToken = ctx.loads.nextPicture();
  const stored = Array.isArray(page.shapes) ? page.shapes : [];
  const storedCalibration = page.calibration ? jsonCopy(page.calibration) : null;

  const finish = (shapes: readonly Shape[], calibration: Calibration | null, scaled: boolean) => {
    if (token !== ctx.loads.page || !ctx.canvas) return;
    replaceCalibration(ctx, calibration);
    if (shapes.length > 0) ctx.addShapeObjects(shapes);
    ctx.pushHistory(true);
    if (scaled && calibration) ctx.emit('calibrationChange', jsonCopy(calibration));
    performance.mark('page-load:done');
    ctx.emit('pageLoaded', undefined);
  };

  if (keptPicture(page) === null && !page.imageData) {
    console.log(`${TAG} No background picture: ${stored.length} shapes as stored`);
    finish(stored, storedCalibration, false);
    return;
  }

  let decoding: Promise<FabricImage>;
  try {
    decoding = decodePage(page);
  } catch (err) {
    console.error(`${TAG} Could not start decoding the picture:`, err);
    finish(stored, storedCalibration, false);
    return;
  }
  decoding.then(
    (img) => {
      performance.mark('page-load:decoded');
      if (token !== ctx.loads.page || !ctx.canvas) return;
      if (!img.width || !img.height) {
        console.warn(`${TAG} The picture has no size; shapes loaded without background`);
        finish(stored, storedCalibration, false);
        return;
      }
      let plan: RemapPlan;
      try {
        const W = ctx.canvas.getWidth();
        const H = ctx.canvas.getHeight();
        plan = planRemap(page, W, H, img.width, img.height);
        // a picture requested after this page (loadImage) keeps the background
        if (pictureToken === ctx.loads.picture) setBackground(ctx, img);
        console.log(`${TAG} Canvas ${W} x ${H}; picture at (${W / 2}, ${H / 2}); fit scale ${plan.sNew}`);
        console.log(`${TAG} Saved canvas ${page.savedCanvasWidth ?? '-'} x ${page.savedCanvasHeight ?? '-'}`);
        logFirstShape(stored);
        if (plan.ratio === null) {
          console.log(`${TAG} No saved canvas size: shapes not remapped`);
        } else {
          console.log(`${TAG} Ratio ${plan.ratio} (fit scale ${plan.sNew} / ${plan.sOld})`);
          const outcome =
            stored.length === 0
              ? `No shape to remap${plan.action === 'scaled' ? '; calibration scaled' : ''}`
              : plan.action === 'scaled'
                ? 'Shapes remapped and scaled'
                : plan.action === 'moved'
                  ? 'Shapes re-centred'
                  : 'Shapes not remapped';
          console.log(`${TAG} ${outcome}`);
        }
      } catch (err) {
        console.error(`${TAG} Could not place the picture or remap the shapes:`, err);
        finish(stored, storedCalibration, false);
        return;
      }
      finish(plan.shapes, plan.calibration, plan.action === 'scaled');
    },
    (err: unknown) => {
      if (token !== ctx.loads.page) return;
      console.warn(`${TAG} The picture could not be decoded; shapes loaded without background`, err);
      finish(stored, storedCalibration, false);
    },
  );
}
