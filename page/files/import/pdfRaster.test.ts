import { afterEach, describe, expect, test, vi } from 'vitest';
import { renderPages, type PdfDocumentLike, type PdfPageLike } from './pdfPages';

function doc(sizes: [number, number][], failing: { get?: number[]; render?: number[] } = {}) {
  const log: string[] = [];
  const d: PdfDocumentLike & { log: string[] } = {
    log,
    numPages: sizes.length,
    async getPage(n) {
      log.push(`get ${n}`);
      if (failing.get?.includes(n)) throw new Error(`no page ${n}`);
      const page: PdfPageLike & { n: number } = {
        n,
        getViewport: ({ scale }) => ({ width: sizes[n - 1][0] * scale, height: sizes[n - 1][1] * scale }),
        cleanup: () => log.push(`cleanup ${n}`),
      };
      return page;
    },
    async destroy() {
      log.push('destroy');
    },
  };
  return d;
}

const render = (failing: number[] = []) =>
  vi.fn(async (page: PdfPageLike, w: number, h: number) => {
    const n = (page as PdfPageLike & { n: number }).n;
    if (failing.includes(n)) throw new Error(`bad content on ${n}`);
    return `png ${n} ${w}x${h}`;
  });

describe('renderPages', () => {
  afterEach(() => vi.restoreAllMocks());

  test('every page at scale 2: bitmap sizes rounded down, record sizes unrounded, resources released in order', async () => {
    const d = doc([
      [595.28, 841.89],
      [2383.94, 1683.78],
    ]);
    const images = await renderPages(d, render());
    expect(images).toEqual([
      { pageNumber: 1, imageData: 'png 1 1190x1683', width: 1190.56, height: 1683.78 },
      { pageNumber: 2, imageData: 'png 2 4767x3367', width: 4767.88, height: 3367.56 },
    ]);
    expect(d.log).toEqual(['get 1', 'cleanup 1', 'get 2', 'cleanup 2', 'destroy']);
  });

  test('a page that fails is logged and skipped, the loop goes on and the document is destroyed', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const d = doc(
      [
        [10, 10],
        [20, 20],
        [30, 30],
        [40, 40],
      ],
      { get: [4] },
    );
    const images = await renderPages(d, render([2]));
    expect(images.map((i) => i.pageNumber)).toEqual([1, 3]);
    expect(warn.mock.calls.map((c) => c[0])).toEqual(['Error rendering page 2:', 'Error rendering page 4:']);
    expect(String(warn.mock.calls[0][1])).toContain('bad content on 2');
    expect(d.log.at(-1)).toBe('destroy');
    expect(d.log).toContain('cleanup 2');
  });

  test('a document with no page that renders gives an empty list', async () => {
    vi.spyOn(console, 'warn').mockImplementation(() => {});
    const d = doc([[10, 10]]);
    expect(await renderPages(d, render([1]))).toEqual([]);
    expect(d.log).toEqual(['get 1', 'cleanup 1', 'destroy']);
  });
});
