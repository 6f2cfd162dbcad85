// The print dialog's opening, the print area, the dialog's four outputs and
// the palette's quick exports. The functions take the controller through the
// few members they use and the host functions they call, so a test can hand
// them fakes. The report writer (and with it the PDF library) is loaded the
// first time a PDF is made, never at start-up.
import type { ExportImage, PixelRect, PrintPreviews, PrintRequest, Project, Shape } from '../model';
import { exportToCSV } from './csv';
import type { FlatePicture } from './pngStream';
import { pictureBytes } from '../files/base64';
import { PngRows, pngFileParts, releaseBuffer } from '../files/import/pngWrite';
import type { FileBytes, FileFilter } from '../host';

/** Takes a picture strip by strip: `rows` full rows of RGBA pixels; false stops the rendering. */
export type StripSink = (rgba: Uint8ClampedArray, rows: number) => Promise<boolean>;

/** The canvas methods these flows call (the canvas editor has them all). */
export interface ExportCanvas {
  deselectAll(): void;
  exportRegion(mode: string, padding?: number, multiplier?: number): string | null;
  exportBounds(rect: PixelRect, multiplier?: number): string | null;
  startAreaSelection(callback: (rect: PixelRect) => void): void;
  getAllShapes(): Shape[];
  exportPNG(): string;
  getExportData(multiplier?: number): ExportImage;
  /**
   * The picture of `getExportData`, strip by strip into `take`; its size, or
   * null when it was stopped. A canvas without it gives its pictures whole.
   */
  exportViewStrips?(multiplier: number, take: StripSink): Promise<{ width: number; height: number } | null>;
  /** the picture of `exportRegion` with "page", strip by strip */
  exportPageStrips?(multiplier: number, take: StripSink): Promise<{ width: number; height: number } | null>;
  /** the picture of `exportBounds`, strip by strip */
  exportBoundsStrips?(
    rect: PixelRect,
    multiplier: number,
    take: StripSink,
  ): Promise<{ width: number; height: number } | null>;
  exportShapeRegion(padding?: number, multiplier?: number): string | null;
  getCanvasWidth(): number;
  getCanvasHeight(): number;
}

/** The host services these flows call. */
export interface ExportHost {
  saveDialog(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
  writeFile(path: string, bytes: FileBytes): Promise<void>;
  localDataDir(): Promise<string>;
  createDir(path: string, options?: { recursive?: boolean }): Promise<void>;
  openWithSystem(path: string): Promise<void>;
}

/** The controller state and helpers the print and export flows read and write. */
export interface ExportController {
  currentProject: Project | null;
  readonly canvasEditor: ExportCanvas | null;
  host: ExportHost;
  printModalOpen: boolean;
  printPreviews: PrintPreviews;
  definedArea: PixelRect | null;
  isSelectingArea: boolean;
  selectedShape: Shape | null;
  showPropertiesPanel: boolean;
  showToast(text: string): void;
  refocusAfterDialog(): Promise<void>;
}

export const PRINT_FILE_NAME = 'kestrovane_print.pdf';
/** the pause before the previews are made, so the cleared selection is drawn first */
export const PREVIEW_PAUSE_MS = 50;
export const QUICK_PDF_MULTIPLIER = 12;
/**
 * The drawing surface's largest bitmap in Chromium and WebKit: sides up to
 * 65535 px and 16384² pixels in all. A larger one comes back blank.
 */
export const MAX_BITMAP_SIDE = 65535;
export const MAX_BITMAP_AREA = 16384 * 16384;

export const MSG = {
  areaPrompt: '📐 Drag on canvas to define print area',
  areaCancelled: '⚠️ Area selection cancelled',
  areaDefined: '✅ Area defined',
  noShapes: '⚠️ No shapes to export',
  noArea: '⚠️ No area defined',
  nothingInScope: '⚠️ Nothing to export in selected scope',
  printed: '🖨 PDF opened — use your PDF viewer to print',
  printFailed: '⚠️ Print failed: ',
  pdfSaved: '📄 PDF saved',
  pngSaved: '🖼 PNG saved',
  csvSaved: '📊 CSV saved',
  regionNoShapes: 'No shapes to export',
  regionSaved: '🖼 Region PNG saved',
  error: '❌ Error: ',
} as const;

const FILTERS: Record<'pdf' | 'png' | 'csv', FileFilter> = {
  pdf: { name: 'PDF Document', extensions: ['pdf'] },
  png: { name: 'PNG Image', extensions: ['png'] },
  csv: { name: 'CSV File', extensions: ['csv'] },
};

const NO_PREVIEWS: PrintPreviews = { page: null, area: null };

const pause = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The text a failure shows: the error's message, or the text the host answered. */
export function errorText(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

const loadReport = () => import('./report');

/** The report's bytes, in pieces; a picture still in PNG form is first turned into the PDF's own. */
async function pdfBytes(
  picture: Picture,
  ratio: number,
  shapes: Shape[],
  width?: number,
  height?: number,
): Promise<Uint8Array[]> {
  const { createPDF, documentBytes, preparePicture } = await loadReport();
  const prepared = typeof picture === 'string' ? await preparePicture(picture) : picture;
  return documentBytes(createPDF(prepared, ratio, shapes, width, height));
}

/**
 * A picture that `render` draws strip by strip, compressed as it comes (the
 * rows' zlib stream, which a PNG file and a PDF image both take), so the
 * whole bitmap is never held. Null when `render` gave none or a strip was not
 * opaque; the caller then takes the picture whole.
 */
async function stripPicture(
  render: (take: StripSink) => Promise<{ width: number; height: number } | null>,
): Promise<FlatePicture | null> {
  let rows: PngRows | null = null;
  const size = await render(async (rgba, count) => {
    rows ??= new PngRows(rgba.length / 4 / count);
    const opaque = await rows.add(rgba, count);
    // each strip is read afresh; its memory goes at once, not when garbage is collected
    releaseBuffer(rgba.buffer);
    return opaque;
  });
  if (!size || !rows) return null;
  return { width: size.width, height: size.height, data: await (rows as PngRows).finish(size.height) };
}

const utf8 = (text: string) => new TextEncoder().encode(text);

/** A picture as the flows hold it: a PNG data URL, or rows rendered in strips. */
type Picture = string | FlatePicture;

/** The PNG file of a picture. */
function pngFile(picture: Picture): FileBytes {
  return typeof picture === 'string'
    ? pictureBytes(picture)
    : pngFileParts(picture.width, picture.height, picture.data);
}

function baseName(app: ExportController, fallback: string): string {
  return app.currentProject?.name || fallback;
}

function hideDialog(app: ExportController): void {
  app.printModalOpen = false;
  app.printPreviews = { ...NO_PREVIEWS };
}

/** The whole canvas and the print area (when there is one), both at multiplier 1. */
function makePreviews(app: ExportController, area: PixelRect | null): PrintPreviews {
  const canvas = app.canvasEditor;
  return {
    page: canvas?.exportRegion('page', 0, 1) ?? null,
    area: area ? (canvas?.exportBounds(area, 1) ?? null) : null,
  };
}

/**
 * The save dialog, then the focus recovery (also when it fails); then, with a
 * path, `write` and its message. A failure of the dialog or of the write is
 * shown as "❌ Error: " and its text; the result says whether the flow went past
 * the dialog (chosen or cancelled), which hides the print dialog.
 */
async function saveThrough(
  app: ExportController,
  filter: FileFilter,
  defaultPath: string,
  write: (path: string) => Promise<void>,
  done: string,
): Promise<boolean> {
  let path: string | null;
  try {
    path = await app.host.saveDialog({ filters: [filter], defaultPath });
  } catch (err) {
    await app.refocusAfterDialog();
    app.showToast(MSG.error + errorText(err));
    return false;
  }
  await app.refocusAfterDialog();
  if (path === null || path === undefined || path === '') return true;
  try {
    await write(path);
  } catch (err) {
    app.showToast(MSG.error + errorText(err));
    return false;
  }
  app.showToast(done);
  return true;
}

// ---- the dialog and the print area ----

export async function openPrintDialog(app: ExportController): Promise<void> {
  if (!app.currentProject) return;
  app.canvasEditor?.deselectAll();
  app.selectedShape = null;
  app.showPropertiesPanel = false;
  await pause(PREVIEW_PAUSE_MS);
  app.printPreviews = makePreviews(app, app.definedArea);
  app.printModalOpen = true;
}

/** The dialog's close event. */
export function closePrintDialog(app: ExportController): void {
  hideDialog(app);
}

/**
 * Hides the dialog and arms the canvas's area drag; its end shows the dialog
 * again. A drag too small to keep leaves the earlier area; the previews are
 * made on that path too, so the dialog never shows "No content" for a page
 * that has some.
 */
export function startDefineArea(app: ExportController): void {
  app.printModalOpen = false;
  app.isSelectingArea = true;
  app.showToast(MSG.areaPrompt);
  app.canvasEditor?.startAreaSelection((rect) => {
    app.isSelectingArea = false;
    if (rect.width === 0 || rect.height === 0) {
      app.printPreviews = makePreviews(app, app.definedArea);
      app.printModalOpen = true;
      app.showToast(MSG.areaCancelled);
      return;
    }
    app.definedArea = { ...rect };
    app.printPreviews = makePreviews(app, app.definedArea);
    app.printModalOpen = true;
    app.showToast(MSG.areaDefined);
  });
}

// ---- the dialog's outputs ----

/** The canvas's height over its width, each size counted as 1 when it is 0. */
function canvasRatio(canvas: ExportCanvas): number {
  return (canvas.getCanvasHeight() || 1) / (canvas.getCanvasWidth() || 1);
}

export async function handlePrintExecute(app: ExportController, request: PrintRequest): Promise<void> {
  const { action, scope, quality, paperWidthMm: width, paperHeightMm: height } = request;
  const base = baseName(app, 'export');
  const canvas = app.canvasEditor;

  if (action === 'csv') {
    const shapes = canvas?.getAllShapes() ?? [];
    if (shapes.length === 0) {
      app.showToast(MSG.noShapes);
      return;
    }
    const text = exportToCSV(shapes);
    if (
      await saveThrough(app, FILTERS.csv, `${base}.csv`, (path) => app.host.writeFile(path, utf8(text)), MSG.csvSaved)
    ) {
      hideDialog(app);
    }
    return;
  }

  let picture: Picture | null;
  let ratio: number;
  if (scope === 'area') {
    const area = app.definedArea;
    if (!area) {
      app.showToast(MSG.noArea);
      return;
    }
    const strips = canvas?.exportBoundsStrips?.bind(canvas);
    picture =
      (strips && (await stripPicture((take) => strips(area, quality, take)))) ||
      (canvas?.exportBounds(area, quality) ?? null);
    ratio = area.height / area.width;
  } else {
    const strips = canvas?.exportPageStrips?.bind(canvas);
    picture =
      (strips && (await stripPicture((take) => strips(quality, take)))) ||
      (canvas?.exportRegion('page', 0, quality) ?? null);
    ratio = canvas ? canvasRatio(canvas) : 1;
  }
  if (!canvas || !picture) {
    app.showToast(MSG.nothingInScope);
    return;
  }

  if (action === 'print') {
    await printPicture(app, canvas, picture, ratio, width, height);
    hideDialog(app);
    return;
  }
  const saved =
    action === 'pdf'
      ? await saveThrough(
          app,
          FILTERS.pdf,
          `${base}.pdf`,
          // the shapes are read after the save dialog
          async (path) =>
            app.host.writeFile(path, await pdfBytes(picture, ratio, canvas.getAllShapes(), width, height)),
          MSG.pdfSaved,
        )
      : await saveThrough(
          app,
          FILTERS.png,
          `${base}.png`,
          (path) => app.host.writeFile(path, pngFile(picture)),
          MSG.pngSaved,
        );
  if (saved) hideDialog(app);
}

/** Writes the report to the print document in the local data folder and opens it with the system. */
async function printPicture(
  app: ExportController,
  canvas: ExportCanvas,
  picture: Picture,
  ratio: number,
  width: number,
  height: number,
): Promise<void> {
  try {
    const folder = await app.host.localDataDir();
    try {
      await app.host.createDir(folder, { recursive: true });
    } catch {
      // a folder that cannot be made shows up as the write's own error
    }
    const path = folder + PRINT_FILE_NAME;
    await app.host.writeFile(path, await pdfBytes(picture, ratio, canvas.getAllShapes(), width, height));
    await app.host.openWithSystem(path);
    app.showToast(MSG.printed);
  } catch (err) {
    app.showToast(MSG.printFailed + errorText(err));
  }
}

// ---- the palette's quick exports ----

/**
 * The multiplier for a current-view picture of a `width` × `height` canvas:
 * the one asked for, or, when that bitmap would exceed the surface's largest,
 * the largest one that fits (a bigger bitmap would come back blank).
 */
export function fittingMultiplier(width: number, height: number, wanted: number): number {
  const w = width || 1;
  const h = height || 1;
  const fits = (m: number) =>
    Math.floor(w * m) <= MAX_BITMAP_SIDE &&
    Math.floor(h * m) <= MAX_BITMAP_SIDE &&
    Math.floor(w * m) * Math.floor(h * m) <= MAX_BITMAP_AREA;
  if (fits(wanted)) return wanted;
  let m = Math.min(wanted, MAX_BITMAP_SIDE / w, MAX_BITMAP_SIDE / h, Math.sqrt(MAX_BITMAP_AREA / (w * h)));
  // step down past rounding until the floored sides fit
  while (m > 1 && !fits(m)) m -= 1e-6 * m;
  return Math.max(1, m);
}

export async function quickExportPDF(app: ExportController): Promise<void> {
  const canvas = app.canvasEditor;
  if (!canvas) return;
  const multiplier = fittingMultiplier(canvas.getCanvasWidth(), canvas.getCanvasHeight(), QUICK_PDF_MULTIPLIER);
  // Strip by strip: a whole ×12 bitmap, its PNG and their copies took over a gigabyte.
  const strips = canvas.exportViewStrips?.bind(canvas);
  const streamed = strips ? await stripPicture((take) => strips(multiplier, take)) : null;
  const picture = streamed ?? canvas.getExportData(multiplier)?.dataUrl;
  const shapes = canvas.getAllShapes();
  if (!picture || !shapes) return;
  const ratio = canvasRatio(canvas);
  await saveThrough(
    app,
    FILTERS.pdf,
    `${baseName(app, 'export')}.pdf`,
    async (path) => app.host.writeFile(path, await pdfBytes(picture, ratio, shapes)),
    MSG.pdfSaved,
  );
}

export async function quickExportPNG(app: ExportController): Promise<void> {
  // At ×2 the whole picture is small: strips held more (+73 MB against +38 MB) and took longer.
  const picture = app.canvasEditor?.exportPNG();
  if (!picture) return;
  await saveThrough(
    app,
    FILTERS.png,
    `${baseName(app, 'export')}.png`,
    (path) => app.host.writeFile(path, pictureBytes(picture)),
    MSG.pngSaved,
  );
}

export async function quickExportCSV(app: ExportController): Promise<void> {
  const shapes = app.canvasEditor?.getAllShapes() ?? [];
  if (shapes.length === 0) return;
  const text = exportToCSV(shapes);
  await saveThrough(
    app,
    FILTERS.csv,
    `${baseName(app, 'measurements')}.csv`,
    (path) => app.host.writeFile(path, utf8(text)),
    MSG.csvSaved,
  );
}

export async function quickExportRegion(app: ExportController): Promise<void> {
  const canvas = app.canvasEditor;
  if (!canvas) return;
  const picture = canvas.exportShapeRegion(40, 4);
  if (!picture) {
    app.showToast(MSG.regionNoShapes);
    return;
  }
  await saveThrough(
    app,
    FILTERS.png,
    `${baseName(app, 'region')}-region.png`,
    (path) => app.host.writeFile(path, pictureBytes(picture)),
    MSG.regionSaved,
  );
}
