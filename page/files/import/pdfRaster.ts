// Turns a PDF's bytes into page pictures: each page at two pixels per point,
// in its own rotation, on white, with its annotations' appearances, as a PNG
// data URL. The rasteriser library is loaded at the first import only (it is
// large) and parses documents in its own worker, started from the page file
// "/pdf.worker.min.js". Drawing a page happens here, on the page's thread, in
// short slices the library yields between; the PNG encoding of the big bitmap
// runs in a second worker where the engine can encode off-screen (pngEncode.ts).
import type { PdfPageImage } from '../../model';
import { MSG_PDF_FAILED } from './importRules';
import { encodePng } from './pngEncode';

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

/** Draws one page at `scale` and gives its PNG data URL. */
export type PageRenderer = (page: PdfPageLike, width: number, height: number) => Promise<string>;

/**
 * The pages of an open document as pictures, in page order. A page that fails
 * is logged and left out; the document is destroyed afterwards in every case.
 */
export async function renderPages(doc: PdfDocumentLike, render: PageRenderer): Promise<PdfPageImage[]> {
  const images: PdfPageImage[] = [];
  try {
    for (let n = 1; n <= doc.numPages; n++) {
      let page: PdfPageLike | null = null;
      try {
        page = await doc.getPage(n);
        const viewport = page.getViewport({ scale: PDF_SCALE });
        const imageData = await render(page, Math.floor(viewport.width), Math.floor(viewport.height));
        images.push({ pageNumber: n, imageData, width: viewport.width, height: viewport.height });
      } catch (err) {
        console.warn(`Error rendering page ${n}:`, err);
      } finally {
        page?.cleanup();
      }
    }
  } finally {
    await doc.destroy().catch((err: unknown) => console.warn('[Import] The PDF could not be closed:', err));
  }
  return images;
}

type PdfJs = typeof import('pdfjs-dist');

let library: Promise<PdfJs> | null = null;

/** The rasteriser, loaded and given its running parser worker at the first call. */
function rasteriser(): Promise<PdfJs> {
  library ??= (async () => {
    const [lib, worker] = await Promise.all([import('pdfjs-dist'), startWorker()]);
    lib.GlobalWorkerOptions.workerSrc = PDF_WORKER_PATH;
    lib.GlobalWorkerOptions.workerPort = worker;
    return lib;
  })();
  library.catch(() => {
    library = null;
  });
  return library;
}

/**
 * Starts the parser worker and waits for its first message, so that a worker
 * that cannot start (a missing file, a refused script) fails the import instead
 * of leaving it waiting, and never falls back to parsing on the page's thread.
 */
function startWorker(): Promise<Worker> {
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

/** Draws a page into a bitmap of `width` by `height` on white, annotations included, and encodes it. */
function pageRenderer(lib: PdfJs): PageRenderer {
  return async (page, width, height) => {
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    try {
      const context = canvas.getContext('2d', { alpha: false });
      if (!context) throw new Error('no 2D drawing context for the page');
      const real = page as unknown as import('pdfjs-dist').PDFPageProxy;
      await real.render({
        canvas,
        canvasContext: context,
        viewport: real.getViewport({ scale: PDF_SCALE }),
        intent: 'display',
        annotationMode: lib.AnnotationMode.ENABLE,
        background: '#ffffff',
      }).promise;
      return await encodePng(canvas);
    } finally {
      // the bitmap is large; give its memory back at once
      canvas.width = 0;
      canvas.height = 0;
    }
  };
}

/**
 * The pictures of every page of the PDF in `bytes` that renders (possibly
 * none). Fails with "Failed to load PDF. Please try a different file." when the
 * document cannot be opened.
 */
export async function loadPDF(bytes: Uint8Array): Promise<PdfPageImage[]> {
  try {
    const lib = await rasteriser();
    // errors inside a page's content reject its drawing instead of leaving it blank
    const doc = await lib.getDocument({ data: bytes, stopAtErrors: true }).promise;
    return await renderPages(doc, pageRenderer(lib));
  } catch (err) {
    console.warn('Error loading PDF:', err);
    throw new Error(MSG_PDF_FAILED, { cause: err });
  }
}
