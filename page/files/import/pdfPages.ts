// The page loop of the PDF rasteriser, shared by the page's own renderer and
// the rendering worker: every page at two pixels per point, in order, a failing
// page reported and skipped, the document destroyed at the end. Also the start
// of the parser worker "/pdf.worker.min.js", from the page or from a worker.
import type { PDFPageProxy } from 'pdfjs-dist';
import type { PdfPageImage } from '../../model';

export const PDF_WORKER_PATH = '/pdf.worker.min.js';
/** Two pixels per PDF point (144 pixels per inch). */
export const PDF_SCALE = 2;
/** How long the parser worker may take to report that it runs. */
const WORKER_START_MS = 15_000;

/** What the rendering loop needs of an open document. */
export interface PdfDocumentLike {
  numPages: number;
  getPage(n: number): Promise<PdfPageLike>;
  destroy(): Promise<void>;
}

export interface PdfPageLike {
  getViewport(options: { scale: number }): { width: number; height: number };
  cleanup(): unknown;
}

/** Draws one page into a bitmap of `width` by `height` and gives its PNG data URL. */
export type PageRenderer = (page: PdfPageLike, width: number, height: number) => Promise<string>;

/** Where a page's failure goes: by default the console line "Error rendering page {n}:". */
export type PageFailure = (pageNumber: number, err: unknown) => void;

export const logPageFailure: PageFailure = (n, err) => console.warn(`Error rendering page ${n}:`, err);

/**
 * Draws a page and fails it when its content cannot be read. The rasteriser
 * draws a page whose content stream does not decode (a broken compressed
 * stream) as an empty page instead of failing the drawing, although the
 * document is opened to stop at errors; reading the page's text does fail
 * then. So a page on which the drawing ran no operation at all has its text
 * read, which gives the decoding error, or nothing for a page that is really
 * empty. Pages that draw anything pay nothing extra.
 */
export async function drawPageOrFail(page: PDFPageProxy, params: Parameters<PDFPageProxy['render']>[0]): Promise<void> {
  let drew = false;
  const operationsFilter = () => (drew = true);
  await page.render({ ...params, operationsFilter }).promise;
  if (drew) return;
  try {
    await page.getTextContent();
  } catch (err) {
    // the rasteriser's own exception is not an Error of this realm: say it in words
    const why = err instanceof Object && 'message' in err ? String(err.message) : String(err);
    throw new Error(`the page's content cannot be read: ${why}`, { cause: err });
  }
}

/** The bitmap a page is drawn into: its viewport at scale 2, fractions dropped. */
export function bitmapSize(page: PdfPageLike): { width: number; height: number } {
  const viewport = page.getViewport({ scale: PDF_SCALE });
  return { width: Math.floor(viewport.width), height: Math.floor(viewport.height) };
}

/** The bytes of the largest page bitmap of an open document (four per pixel). */
export async function largestBitmapBytes(doc: PdfDocumentLike): Promise<number> {
  const pages = await Promise.all(Array.from({ length: doc.numPages }, (_, i) => doc.getPage(i + 1)));
  return pages.reduce((largest, page) => {
    const { width, height } = bitmapSize(page);
    return Math.max(largest, width * height * 4);
  }, 0);
}

/**
 * Page `n` of an open document as a picture: its viewport at scale 2 in its
 * own rotation, a bitmap of that size with fractions dropped, the record with
 * the unrounded size. The page's resources are released right after.
 */
export async function renderPage(doc: PdfDocumentLike, n: number, render: PageRenderer): Promise<PdfPageImage> {
  let page: PdfPageLike | null = null;
  try {
    page = await doc.getPage(n);
    const viewport = page.getViewport({ scale: PDF_SCALE });
    const bitmap = bitmapSize(page);
    const imageData = await render(page, bitmap.width, bitmap.height);
    return { pageNumber: n, imageData, width: viewport.width, height: viewport.height };
  } finally {
    page?.cleanup();
  }
}

/**
 * The pages of an open document as pictures, in page order. A page that fails
 * is reported and left out; the document is destroyed afterwards in every case.
 */
export async function renderPages(
  doc: PdfDocumentLike,
  render: PageRenderer,
  failed: PageFailure = logPageFailure,
): Promise<PdfPageImage[]> {
  const images: PdfPageImage[] = [];
  try {
    for (let n = 1; n <= doc.numPages; n++) {
      try {
        images.push(await renderPage(doc, n, render));
      } catch (err) {
        failed(n, err);
      }
    }
  } finally {
    await doc.destroy().catch((err: unknown) => console.warn('[Import] The PDF could not be closed:', err));
  }
  return images;
}

/**
 * Starts the parser worker and waits for its first message, so that a worker
 * that cannot start (a missing file, a refused script) fails the import instead
 * of leaving it waiting, and never falls back to parsing on the rendering thread.
 */
export function startParserWorker(): Promise<Worker> {
  return new Promise<Worker>((resolve, reject) => {
    const worker = new Worker(PDF_WORKER_PATH, { type: 'module' });
    const done = (err: Error | null) => {
      clearTimeout(timer);
      worker.removeEventListener('message', onMessage);
      worker.removeEventListener('error', onError);
      if (err) {
        worker.terminate();
        reject(err);
      } else resolve(worker);
    };
    const onMessage = () => done(null);
    const onError = (e: ErrorEvent) => done(new Error(`the PDF worker did not start: ${e.message || 'script error'}`));
    const timer = setTimeout(() => done(new Error('the PDF worker did not start in time')), WORKER_START_MS);
    worker.addEventListener('message', onMessage);
    worker.addEventListener('error', onError);
  });
}

/**
 * What the page asks a rendering worker: open a document (and, with `measure`,
 * find the bytes of its largest page's bitmap, which loads every page), draw
 * one of its pages, close it.
 */
export type RenderRequest =
  { kind: 'open'; bytes: Uint8Array; measure: boolean } | { kind: 'page'; pageNumber: number } | { kind: 'close' };

/** What a rendering worker answers: first whether it can render here at all, then to each request. */
export type RenderAnswer =
  | { kind: 'ready'; ok: true }
  | { kind: 'ready'; ok: false; why: string }
  | { kind: 'opened'; numPages: number; largestPageBytes: number | null }
  | { kind: 'page'; image: PdfPageImage }
  | { kind: 'pageFailed'; pageNumber: number; error: string }
  | { kind: 'failed'; error: string }
  | { kind: 'closed' };
