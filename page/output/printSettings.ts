// The print dialog's choices and the request it raises from them.
import type { PrintRequest } from '../model';

export type PaperKey = 'a4' | 'a3' | 'letter' | 'legal';
export type Orientation = 'landscape' | 'portrait';

/** The paper list, in its order; sides in millimetres, the longer first. */
export const PAPER_SIZES: Record<PaperKey, { label: string; w: number; h: number }> = {
  a4: { label: 'A4 (297 × 210 mm)', w: 297, h: 210 },
  a3: { label: 'A3 (420 × 297 mm)', w: 420, h: 297 },
  letter: { label: 'Letter (279 × 216 mm)', w: 279, h: 216 },
  legal: { label: 'Legal (356 × 216 mm)', w: 356, h: 216 },
};

export const QUALITY_LABELS: Record<number, string> = {
  1: 'Draft',
  2: 'Screen',
  3: 'Good',
  4: 'Print',
  5: 'High',
  6: 'Max',
};

export const DEFAULT_SETTINGS = {
  scope: 'page' as PrintRequest['scope'],
  paperSize: 'a4' as PaperKey,
  paperOrientation: 'landscape' as Orientation,
  quality: 4,
};

/** The paper's width and height after orientation, in millimetres. */
export function paperDimensions(paper: PaperKey, orientation: Orientation): [number, number] {
  const { w, h } = PAPER_SIZES[paper];
  return orientation === 'landscape' ? [w, h] : [h, w];
}

export function printRequest(
  action: PrintRequest['action'],
  settings: { scope: PrintRequest['scope']; paperSize: PaperKey; paperOrientation: Orientation; quality: number },
): PrintRequest {
  const [paperWidthMm, paperHeightMm] = paperDimensions(settings.paperSize, settings.paperOrientation);
  return { action, scope: settings.scope, padding: 0, quality: settings.quality, paperWidthMm, paperHeightMm };
}
