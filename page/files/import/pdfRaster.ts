// Turns a PDF's bytes into page pictures: each page at two pixels per point,
// in its own rotation, on white, with its annotations' appearances, as a PNG
// data URL. Where the engine draws on off-screen canvases in workers, a
// rendering worker does everything (pdfRender.worker.ts) and the page's thread
// only collects the pictures. Elsewhere the rasteriser library is loaded here
// and draws on the page's thread in short slices, its parser in the worker
// "/pdf.worker.min.js", and the PNG encoding runs in a second worker where it
// can (pngEncode.ts). Both are loaded at the first import only.
import type { PdfPageImage } from '../../model';
import { MSG_PDF_FAILED } from './importRules';
import { encodePng } from './pngEncode';
import {
  drawPageOrFail,
  logPageFailure,
  PDF_SCALE,
  PDF_WORKER_PATH,
  renderPages,
  startParserWorker,
  type PageRenderer,
  type RenderAnswer,
  type RenderRequest,
} from './pdfPages';

type PdfJs = typeof import('pdfjs-dist');

let library: Promise<PdfJs> | null = null;

/** The rasteriser on the page's thread, loaded and given its running parser worker at the first call. */
function rasteriser(): Promise<PdfJs> {
  library ??= (async () => {
    const [lib, worker] = await Promise.all([import('pdfjs-dist'), startParserWorker()]);
    lib.GlobalWorkerOptions.workerSrc = PDF_WORKER_PATH;
    lib.GlobalWorkerOptions.workerPort = worker;
    return lib;
  })();
  library.catch(() => {
    library = null;
  });
  return library;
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
      await drawPageOrFail(real, {
        canvas,
        canvasContext: context,
        viewport: real.getViewport({ scale: PDF_SCALE }),
        intent: 'display',
        annotationMode: lib.AnnotationMode.ENABLE,
        background: '#ffffff',
      });
      return await encodePng(canvas);
    } finally {
      // the bitmap is large; give its memory back at once
      canvas.width = 0;
      canvas.height = 0;
    }
  };
}

async function renderOnPage(bytes: Uint8Array): Promise<PdfPageImage[]> {
  const lib = await rasteriser();
  // errors inside a page's content reject its drawing instead of leaving it blank
  const doc = await lib.getDocument({ data: bytes, stopAtErrors: true }).promise;
  return renderPages(doc, pageRenderer(lib));
}

/** False once a rendering worker has not started or said it cannot render here. */
let workerRendering = typeof OffscreenCanvas !== 'undefined' && typeof Worker !== 'undefined';

/**
 * Rendering workers at most, drawing different pages at once, and the machine
 * needs a processor for the page itself.
 */
const MAX_RENDER_WORKERS = 3;
/**
 * What the rendering workers may hold at once: each its page bitmap (an A1
 * page at scale 2 is 64 MB) and its own memory besides (its copy of the
 * document, its parser worker, its script engine; about 32 MB measured with
 * the A1 plan). Two A1 pages at once then, three of A2 and smaller, one of A0.
 */
const RENDER_BYTES = 256 * 2 ** 20;
const WORKER_BYTES = 32 * 2 ** 20;

/**
 * How many rendering workers draw a document's pages: at most one per page,
 * one per processor the page's thread leaves, and as many as the largest page's
 * bitmap with the worker's own memory fits in the memory allowed; always one.
 */
export function renderWorkerCount(pages: number, largestPageBytes: number, processors: number): number {
  const fit = Math.floor(RENDER_BYTES / (largestPageBytes + WORKER_BYTES));
  return Math.max(1, Math.min(MAX_RENDER_WORKERS, processors - 1, pages, fit));
}
/** How long a rendering worker may take to say whether it can render here. */
const RENDER_WORKER_START_MS = 15_000;

/** One rendering worker, asked one request at a time. */
class RenderWorker {
  private readonly worker = new Worker(new URL('./pdfRender.worker.ts', import.meta.url), { type: 'module' });
  private waiting: ((a: RenderAnswer) => void) | null = null;
  private stopped: ((err: Error) => void) | null = null;
  private alive = true;
  private hasDocument = false;
  private ending: Promise<void> | null = null;
  /** Null once it runs and can render here; else why not. */
  readonly ready: Promise<string | null>;

  constructor() {
    let started: (why: string | null) => void = () => {};
    this.ready = new Promise<string | null>((resolve) => (started = resolve));
    const timer = setTimeout(() => started('the rendering worker did not start in time'), RENDER_WORKER_START_MS);
    this.worker.addEventListener('message', (e: MessageEvent<RenderAnswer>) => {
      const a = e.data;
      if (a.kind === 'ready') {
        clearTimeout(timer);
        started(a.ok ? null : a.why);
        return;
      }
      if (a.kind === 'opened') this.hasDocument = true;
      const answered = this.waiting;
      this.waiting = this.stopped = null;
      answered?.(a);
    });
    this.worker.addEventListener('error', (e) => {
      e.preventDefault();
      clearTimeout(timer);
      const why = `the rendering worker stopped: ${e.message || 'script error'}`;
      started(why);
      this.alive = false;
      const stopped = this.stopped;
      this.waiting = this.stopped = null;
      stopped?.(new Error(why));
    });
  }

  ask(request: RenderRequest): Promise<RenderAnswer> {
    return new Promise<RenderAnswer>((resolve, reject) => {
      if (!this.alive) {
        reject(new Error('the rendering worker has stopped'));
        return;
      }
      this.waiting = resolve;
      this.stopped = reject;
      this.worker.postMessage(request);
    });
  }

  /** Closes its document, if it opened one, then the worker; once. */
  end(): Promise<void> {
    this.ending ??= (async () => {
      if (this.hasDocument) await this.ask({ kind: 'close' }).catch(() => {});
      this.alive = false;
      this.worker.terminate();
    })();
    return this.ending;
  }
}

/**
 * The pages drawn by rendering workers, in page order, or null when no worker
 * can start or render in this engine. The document's bytes are copied to each
 * worker and stay the caller's.
 */
export async function renderInWorkers(bytes: Uint8Array): Promise<PdfPageImage[] | null> {
  // all start at once; those the document does not need go again once it is open
  const processors = globalThis.navigator?.hardwareConcurrency || 1;
  const workers = Array.from({ length: renderWorkerCount(Infinity, 0, processors) }, () => new RenderWorker());
  const [first, ...others] = workers;
  const why = await first.ready;
  if (why !== null) {
    console.info('[Import] PDF pages are drawn on the page:', why);
    await Promise.all(workers.map((w) => w.end()));
    return null;
  }
  try {
    // only the first worker measures the pages: the number of workers follows from it
    const opened = await first.ask({ kind: 'open', bytes, measure: true });
    if (opened.kind !== 'opened') throw new Error(opened.kind === 'failed' ? opened.error : opened.kind);
    const count = opened.numPages;
    const keep = renderWorkerCount(count, opened.largestPageBytes ?? 0, processors);
    for (const extra of others.splice(keep - 1)) void extra.end();
    const pages: (PdfPageImage | null)[] = new Array<PdfPageImage | null>(count).fill(null);
    let next = 1;
    const drawPages = async (worker: RenderWorker) => {
      for (let n = next++; n <= count; n = next++) {
        let a: RenderAnswer;
        try {
          a = await worker.ask({ kind: 'page', pageNumber: n });
        } catch (err) {
          // a worker that stopped loses this page and leaves the rest to the others
          logPageFailure(n, err);
          return;
        }
        if (a.kind === 'page') pages[n - 1] = a.image;
        else logPageFailure(n, new Error(a.kind === 'pageFailed' || a.kind === 'failed' ? a.error : a.kind));
      }
    };
    const openAndDraw = async (worker: RenderWorker) => {
      // a worker that cannot start or open the document leaves its pages to the others
      if ((await worker.ready) !== null || next > count) return;
      const a = await worker.ask({ kind: 'open', bytes, measure: false });
      if (a.kind === 'opened') await drawPages(worker);
    };
    await Promise.all([drawPages(first), ...others.map((w) => openAndDraw(w).catch(() => {}))]);
    return pages.filter((p): p is PdfPageImage => p !== null);
  } finally {
    await Promise.all(workers.map((w) => w.end()));
  }
}

/**
 * The pictures of every page of the PDF in `bytes` that renders (possibly
 * none). Fails with "Failed to load PDF. Please try a different file." when the
 * document cannot be opened.
 */
export async function loadPDF(bytes: Uint8Array): Promise<PdfPageImage[]> {
  try {
    if (workerRendering) {
      const images = await renderInWorkers(bytes);
      if (images) return images;
      workerRendering = false;
    }
    return await renderOnPage(bytes);
  } catch (err) {
    console.warn('Error loading PDF:', err);
    throw new Error(MSG_PDF_FAILED, { cause: err });
  }
}
