// The background picture, drawn small without losing its thin lines.
//
// A page picture is large (an A1 plan is 4767 × 3367 px) and is mostly shown at
// a fifth of its size or less. Drawn in one step, the engine samples only a few
// of the source pixels under each screen pixel, and lines one or two pixels
// wide (booth dividers, grid lines) drop out where the samples miss them. So
// the picture keeps reduced copies of itself, each half the size of the one
// before and made from it once with the engine's high-quality smoothing, and a
// drawing at a scale below one half starts from the smallest copy that is
// still at least as large as the result: the last step then reduces by less
// than half, where no line is missed. At one half and above the picture itself
// is drawn, so it stays fully sharp when zoomed in.
import { FabricImage } from 'fabric';

type Source = HTMLImageElement | HTMLCanvasElement;

/** A copy of `source` reduced to half its size (at least 1 px) with high-quality smoothing, or null. */
function halve(source: Source, width: number, height: number): HTMLCanvasElement | null {
  const copy = document.createElement('canvas');
  copy.width = Math.max(1, Math.ceil(width / 2));
  copy.height = Math.max(1, Math.ceil(height / 2));
  const g = copy.getContext('2d');
  if (!g) return null;
  g.imageSmoothingEnabled = true;
  g.imageSmoothingQuality = 'high';
  g.drawImage(source, 0, 0, width, height, 0, 0, copy.width, copy.height);
  return copy;
}

export class PlanPicture extends FabricImage {
  /** reduced copies, largest first: index k is the picture at 1 / 2^(k+1) */
  private reduced: HTMLCanvasElement[] = [];

  /**
   * The copy to start from for a drawing at `scale` device pixels per picture
   * pixel: the smallest that is not smaller than the result, made on first need.
   */
  private sourceFor(element: Source, scale: number): Source {
    const width = (element as HTMLImageElement).naturalWidth || element.width;
    const height = (element as HTMLImageElement).naturalHeight || element.height;
    let source: Source = element;
    let size = { w: width, h: height };
    for (let k = 0; scale <= 1 / 2 ** (k + 1) && size.w > 1 && size.h > 1; k++) {
      let copy = this.reduced[k];
      if (!copy) {
        const made = halve(source, size.w, size.h);
        if (!made) break;
        copy = made;
        this.reduced[k] = copy;
      }
      source = copy;
      size = { w: copy.width, h: copy.height };
    }
    return source;
  }

  override _renderFill(ctx: CanvasRenderingContext2D): void {
    const element = this._element as Source | undefined;
    // a cropped or filtered picture is drawn as the engine draws it
    const plain = this.cropX <= 0 && this.cropY <= 0 && this._filterScalingX === 1 && this._filterScalingY === 1;
    if (!element || !plain) {
      super._renderFill(ctx);
      return;
    }
    const m = ctx.getTransform();
    const scale = Math.min(Math.hypot(m.a, m.b), Math.hypot(m.c, m.d));
    const source = this.sourceFor(element, scale);
    if (source === element) {
      super._renderFill(ctx);
      return;
    }
    const w = this.width;
    const h = this.height;
    ctx.save();
    ctx.imageSmoothingEnabled = true;
    ctx.imageSmoothingQuality = 'high';
    ctx.drawImage(source, 0, 0, source.width, source.height, -w / 2, -h / 2, w, h);
    ctx.restore();
  }
}
