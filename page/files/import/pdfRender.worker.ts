// Renders a PDF's pages away from the page's thread: the rasteriser's drawing
// layer runs here on off-screen canvases, its parser in the worker
// "/pdf.worker.min.js" started from here, and each page is encoded as a PNG
// data URL here too. First answers whether this engine can do that at all
// ({ kind: 'ready' }); then opens one document, draws the pages it is asked
// for, one at a time, and closes it (RenderRequest, RenderAnswer).
/// <reference lib="webworker" />
import { AnnotationMode, getDocument, GlobalWorkerOptions, type PDFDocumentProxy, type PDFPageProxy } from 'pdfjs-dist';
import {
  drawPageOrFail,
  largestBitmapBytes,
  PDF_SCALE,
  PDF_WORKER_PATH,
  renderPage,
  startParserWorker,
  type RenderAnswer,
  type RenderRequest,
} from './pdfPages';
import { contextToPng } from './pngWrite';

declare const self: DedicatedWorkerGlobalScope;

const answer = (a: RenderAnswer) => self.postMessage(a);
const text = (err: unknown) => (err instanceof Error ? err.message : String(err));

/** The canvases the rasteriser makes for patterns and masks, off-screen too. */
class OffscreenCanvasFactory {
  create(width: number, height: number) {
    if (width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    const canvas = new OffscreenCanvas(width, height);
    return { canvas, context: canvas.getContext('2d', { willReadFrequently: true }) };
  }
  reset(target: { canvas: OffscreenCanvas | null }, width: number, height: number) {
    if (!target.canvas) throw new Error('Canvas is not specified');
    if (width <= 0 || height <= 0) throw new Error('Invalid canvas size');
    target.canvas.width = width;
    target.canvas.height = height;
  }
  destroy(target: { canvas: OffscreenCanvas | null; context: unknown }) {
    if (!target.canvas) throw new Error('Canvas is not specified');
    target.canvas.width = target.canvas.height = 0;
    target.canvas = null;
    target.context = null;
  }
}

/** No SVG filters without a document: transfer maps are drawn as they are. */
class NoFilterFactory {
  addFilter() {
    return 'none';
  }
  addHCMFilter() {
    return 'none';
  }
  addAlphaFilter() {
    return 'none';
  }
  addLuminosityFilter() {
    return 'none';
  }
  addHighlightHCMFilter() {
    return 'none';
  }
  destroy() {}
}

/** Why this engine cannot render in a worker, or null when it can. */
function missing(): string | null {
  if (typeof OffscreenCanvas === 'undefined') return 'no off-screen canvas in workers';
  if (typeof FileReaderSync === 'undefined') return 'no synchronous file reader in workers';
  if (typeof Worker === 'undefined') return 'no workers started from workers';
  const probe = new OffscreenCanvas(1, 1);
  if (!probe.getContext('2d') || typeof probe.convertToBlob !== 'function') return 'no 2D off-screen drawing';
  return null;
}

/** PNG bytes of the canvas: written here where the engine compresses streams, else by the canvas. */
function encode(canvas: OffscreenCanvas, context: OffscreenCanvasRenderingContext2D): Promise<Blob> {
  if (typeof CompressionStream === 'undefined') return canvas.convertToBlob({ type: 'image/png' });
  return contextToPng(context, canvas.width, canvas.height);
}

async function draw(page: PDFPageProxy, width: number, height: number): Promise<string> {
  const canvas = new OffscreenCanvas(width, height);
  try {
    const context = canvas.getContext('2d', { alpha: false, willReadFrequently: true });
    if (!context) throw new Error('no 2D drawing context for the page');
    await drawPageOrFail(page, {
      canvas: canvas as unknown as HTMLCanvasElement,
      canvasContext: context as unknown as CanvasRenderingContext2D,
      viewport: page.getViewport({ scale: PDF_SCALE }),
      intent: 'display',
      annotationMode: AnnotationMode.ENABLE,
      background: '#ffffff',
    });
    return new FileReaderSync().readAsDataURL(await encode(canvas, context));
  } finally {
    // the bitmap is large; give its memory back at once
    canvas.width = 0;
    canvas.height = 0;
  }
}

let doc: PDFDocumentProxy | null = null;

/** The parser worker, started as soon as this worker runs, while the page sends the document. */
let parser: Promise<Worker> | null = null;

async function open(bytes: Uint8Array, measure: boolean): Promise<RenderAnswer> {
  GlobalWorkerOptions.workerSrc = PDF_WORKER_PATH;
  GlobalWorkerOptions.workerPort = await (parser ?? startParserWorker());
  // Fonts load through this worker's own font set where it has one; else glyphs are drawn as paths.
  const fonts = (self as unknown as { fonts?: FontFaceSet }).fonts;
  doc = await getDocument({
    data: bytes,
    // errors inside a page's content reject its drawing instead of leaving it blank
    stopAtErrors: true,
    CanvasFactory: OffscreenCanvasFactory,
    FilterFactory: NoFilterFactory,
    ...(fonts ? { ownerDocument: { fonts } as unknown as Document } : { disableFontFace: true }),
  }).promise;
  return { kind: 'opened', numPages: doc.numPages, largestPageBytes: measure ? await largestBitmapBytes(doc) : null };
}

async function handle(request: RenderRequest): Promise<RenderAnswer> {
  switch (request.kind) {
    case 'open':
      return open(request.bytes, request.measure).catch((err: unknown) => ({ kind: 'failed', error: text(err) }));
    case 'page':
      try {
        if (!doc) throw new Error('no document is open');
        const render = (page: unknown, w: number, h: number) => draw(page as PDFPageProxy, w, h);
        return { kind: 'page', image: await renderPage(doc, request.pageNumber, render) };
      } catch (err) {
        return { kind: 'pageFailed', pageNumber: request.pageNumber, error: text(err) };
      }
    case 'close':
      await doc?.destroy().catch((err: unknown) => console.warn('[Import] The PDF could not be closed:', err));
      doc = null;
      return { kind: 'closed' };
  }
}

// requests come one at a time: the page waits for each answer
self.addEventListener('message', (e: MessageEvent<RenderRequest>) => {
  handle(e.data).then(answer, (err: unknown) => answer({ kind: 'failed', error: text(err) }));
});

const why = missing();
if (!why) {
  parser = startParserWorker();
  // a parser that cannot start fails the document's opening, not here
  parser.catch(() => {});
}
answer(why ? { kind: 'ready', ok: false, why } : { kind: 'ready', ok: true });
