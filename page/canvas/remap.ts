// Where a page's shapes land when the page is loaded into a canvas of another
// size than the one they were taken at: scaled about the centre by the ratio of
// the two fit scales (and the calibration with them), or only re-centred.
import {
  jsonCopy,
  remapShapeCoords,
  rescaleRecord,
  unitOf,
  type Calibration,
  type ProjectPage,
  type Shape,
} from '../model';

/** Scale that fits a w × h picture into 90 % of a W × H canvas. */
export function fitScale(W: number, H: number, w: number, h: number): number {
  return Math.min((0.9 * W) / w, (0.9 * H) / h);
}

export interface RemapPlan {
  shapes: Shape[];
  calibration: Calibration | null;
  /** s_new / s_old, or null when the page has no saved size */
  ratio: number | null;
  sOld: number | null;
  sNew: number;
  /** "scaled": shapes moved and scaled, calibration scaled; "moved": shapes only re-centred; "none" */
  action: 'scaled' | 'moved' | 'none';
}

/** How a page with a w × h picture, taken at its saved canvas size, lands on a W × H canvas. */
export function planRemap(page: ProjectPage, W: number, H: number, w: number, h: number): RemapPlan {
  const shapes = Array.isArray(page.shapes) ? page.shapes : [];
  const calibration = page.calibration ? jsonCopy(page.calibration) : null;
  const sNew = fitScale(W, H, w, h);
  const W0 = page.savedCanvasWidth;
  const H0 = page.savedCanvasHeight;
  if (!W0 || !H0) return { shapes, calibration, ratio: null, sOld: null, sNew, action: 'none' };
  const sOld = fitScale(W0, H0, w, h);
  const ratio = sNew / sOld;
  const scaled = calibration ? { ...calibration, scaleFactor: calibration.scaleFactor * ratio } : null;
  if (shapes.length === 0) {
    // Nothing to move; but the calibration was taken in canvas pixels at the old
    // fit scale, and without its factor scaled a shape drawn now on the larger
    // or smaller picture would measure wrong by the ratio.
    return Math.abs(ratio - 1) > 0.001 && scaled
      ? { shapes, calibration: scaled, ratio, sOld, sNew, action: 'scaled' }
      : { shapes, calibration, ratio, sOld, sNew, action: 'none' };
  }
  if (Math.abs(ratio - 1) > 0.001) {
    const remapped = remapShapeCoords(shapes, ratio, W0 / 2, H0 / 2, W / 2, H / 2);
    // Without a calibration the shapes measure at factor 1, a pixel a unit, and
    // no factor can take the ratio: their sizes and values grow with it instead,
    // so that every drawing (rectangles and circles are built from their sizes)
    // covers the same part of the plan and its values agree with its geometry.
    if (!calibration) for (const shape of remapped) rescaleRecord(shape, ratio, unitOf(shape));
    return { shapes: remapped, calibration: scaled, ratio, sOld, sNew, action: 'scaled' };
  }
  if (W0 !== W || H0 !== H) {
    return {
      shapes: remapShapeCoords(shapes, 1, W0 / 2, H0 / 2, W / 2, H / 2),
      calibration,
      ratio,
      sOld,
      sNew,
      action: 'moved',
    };
  }
  return { shapes, calibration, ratio, sOld, sNew, action: 'none' };
}
