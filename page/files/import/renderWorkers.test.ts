// The page's side of rendering in workers, against scripted workers that
// answer as the rendering worker does: pages come back in page order whatever
// worker finishes first, failing pages are logged and left out, a worker that
// stops leaves the other pages to the rest, and an engine where the worker
// cannot render gives no pictures so that the page draws them itself.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { RenderAnswer, RenderRequest } from './pdfPages';
import { renderInWorkers, renderWorkerCount } from './pdfRaster';

/** The bitmap bytes of a page at two pixels per point (the A sizes in points, landscape). */
const bitmapBytes = (w: number, h: number) => Math.floor(w * 2) * Math.floor(h * 2) * 4;
const A0 = bitmapBytes(3370.39, 2383.94);
const A1 = bitmapBytes(2383.94, 1683.78);
const A2 = bitmapBytes(1683.78, 1190.55);
const A4 = bitmapBytes(841.89, 595.28);

interface Script {
  ready?: RenderAnswer | 'crash';
  open?: RenderAnswer;
  /** Per page: how long it takes, and whether it fails or stops the worker. */
  page?: (n: number) => { ms: number; fails?: boolean; crash?: boolean };
}

let script: Script;
let made: FakeWorker[];

class FakeWorker extends EventTarget {
  requests: RenderRequest['kind'][] = [];
  /** for each open: whether it was asked to measure the pages */
  readonly measures: boolean[] = [];
  terminated = false;
  constructor(readonly url: URL) {
    super();
    made.push(this);
    setTimeout(() => {
      if (script.ready === 'crash') this.crash('refused script');
      else this.answer(script.ready ?? { kind: 'ready', ok: true });
    }, 1);
  }
  private answer(a: RenderAnswer) {
    if (!this.terminated) this.dispatchEvent(new MessageEvent('message', { data: a }));
  }
  private crash(message: string) {
    this.dispatchEvent(Object.assign(new Event('error', { cancelable: true }), { message }));
  }
  postMessage(request: RenderRequest) {
    this.requests.push(request.kind);
    if (request.kind === 'open') this.measures.push(request.measure);
    const opened: RenderAnswer = script.open ?? { kind: 'opened', numPages: 4, largestPageBytes: A4 };
    if (request.kind === 'open') setTimeout(() => this.answer(opened), 2);
    else if (request.kind === 'close') setTimeout(() => this.answer({ kind: 'closed' }), 1);
    else {
      const n = request.pageNumber;
      const how = script.page?.(n) ?? { ms: 5 };
      setTimeout(() => {
        if (how.crash) this.crash('out of memory');
        else if (how.fails) this.answer({ kind: 'pageFailed', pageNumber: n, error: `bad content on ${n}` });
        else this.answer({ kind: 'page', image: { pageNumber: n, imageData: `png ${n}`, width: n, height: n } });
      }, how.ms);
    }
  }
  terminate() {
    this.terminated = true;
  }
}

const numbers = (images: { pageNumber: number }[] | null) => images?.map((i) => i.pageNumber) ?? null;

describe('how many rendering workers a document gets', () => {
  test.each([
    // pages, largest page, processors, workers
    ['A4 pages', 40, A4, 8, 3],
    ['A2 pages', 40, A2, 8, 3],
    ['A1 pages: two bitmaps of 64 MB at once', 40, A1, 8, 2],
    ['A0 pages: one bitmap of 128 MB at a time', 40, A0, 8, 1],
    ['a page larger than all the memory allowed still gets one', 2, A0 * 4, 8, 1],
    ['no more workers than pages', 2, A4, 8, 2],
    ['one processor left for the page itself', 40, A4, 3, 2],
    ['a single processor', 40, A4, 1, 1],
    ['before the document is known: as many as the processors allow', Infinity, 0, 8, 3],
  ])('%s', (_case, pages, largest, processors, workers) => {
    expect(renderWorkerCount(pages, largest, processors)).toBe(workers);
  });
});

describe('rendering in workers', () => {
  beforeEach(() => {
    made = [];
    script = {};
    vi.stubGlobal('Worker', FakeWorker);
    vi.stubGlobal('navigator', { hardwareConcurrency: 8 });
  });
  afterEach(() => {
    vi.unstubAllGlobals();
    vi.restoreAllMocks();
  });

  test('three workers share the pages; the pictures come in page order; every document is closed', async () => {
    // page 1 is slow, so the later pages finish first
    script.page = (n) => ({ ms: n === 1 ? 60 : 5 });
    const images = await renderInWorkers(new Uint8Array([1, 2, 3]));
    expect(numbers(images)).toEqual([1, 2, 3, 4]);
    expect(images![1]).toEqual({ pageNumber: 2, imageData: 'png 2', width: 2, height: 2 });
    expect(made).toHaveLength(3);
    expect(made.every((w) => w.terminated && w.requests[0] === 'open' && w.requests.at(-1) === 'close')).toBe(true);
    // only the first worker loads every page to measure them
    expect(made.map((w) => w.measures)).toEqual([[true], [false], [false]]);
    expect(made.flatMap((w) => w.requests).filter((k) => k === 'page')).toHaveLength(4);
    expect(String(made[0].url)).toMatch(/pdfRender\.worker/);
  });

  test('a one-page document lets the extra workers go without opening it', async () => {
    script.open = { kind: 'opened', numPages: 1, largestPageBytes: A4 };
    expect(numbers(await renderInWorkers(new Uint8Array([1])))).toEqual([1]);
    expect(made.map((w) => [w.requests, w.terminated])).toEqual([
      [['open', 'page', 'close'], true],
      [[], true],
      [[], true],
    ]);
  });

  test('A1 pages: two workers draw them, the third goes without opening the document', async () => {
    script.open = { kind: 'opened', numPages: 3, largestPageBytes: A1 };
    expect(numbers(await renderInWorkers(new Uint8Array([1])))).toEqual([1, 2, 3]);
    const pages = made.map((w) => w.requests.filter((k) => k === 'page').length);
    expect(pages.slice(0, 2).sort()).toEqual([1, 2]);
    expect(made.map((w) => [w.requests.length > 0, w.terminated])).toEqual([
      [true, true],
      [true, true],
      [false, true],
    ]);
  });

  test('a failing page and a worker that stops: both logged as the page loop logs them, the rest come through', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    script.open = { kind: 'opened', numPages: 6, largestPageBytes: A4 };
    script.page = (n) => ({ ms: 5, fails: n === 2, crash: n === 3 });
    const images = await renderInWorkers(new Uint8Array([1]));
    expect(numbers(images)).toEqual([1, 4, 5, 6]);
    expect(warn.mock.calls.map((c) => c[0]).sort()).toEqual(['Error rendering page 2:', 'Error rendering page 3:']);
    const texts = warn.mock.calls.map((c) => String(c[1]));
    expect(texts.some((t) => t.includes('bad content on 2'))).toBe(true);
    expect(texts.some((t) => t.includes('out of memory'))).toBe(true);
    expect(made.every((w) => w.terminated)).toBe(true);
  });

  test("a document that cannot be opened fails with the worker's reason", async () => {
    script.open = { kind: 'failed', error: 'Invalid PDF structure.' };
    await expect(renderInWorkers(new Uint8Array([1]))).rejects.toThrow('Invalid PDF structure.');
    expect(made.every((w) => w.terminated)).toBe(true);
  });

  test.each([
    ['cannot render here', { kind: 'ready', ok: false, why: 'no off-screen canvas in workers' } as RenderAnswer],
    ['does not start', 'crash' as const],
  ])('a worker that %s: no pictures, the bytes untouched, a console line', async (_case, ready) => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => {});
    script.ready = ready;
    const bytes = new Uint8Array([7, 8, 9]);
    expect(await renderInWorkers(bytes)).toBeNull();
    expect([...bytes]).toEqual([7, 8, 9]);
    expect(made.length).toBeGreaterThan(0);
    expect(made.every((w) => w.requests.length === 0 && w.terminated)).toBe(true);
    expect(info.mock.calls[0][0]).toBe('[Import] PDF pages are drawn on the page:');
  });
});
