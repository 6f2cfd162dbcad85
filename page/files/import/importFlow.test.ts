import { describe, expect, test, vi } from 'vitest';
import type { PdfPageImage, Project, ProjectPage } from '../../model';
import { blankPage } from '../../model/project';
import type { AskOptions } from '../../host';
import { importFile, type ImportCanvas, type ImportController, type ImportServices } from './importFlow';
import { importBranch, MAX_IMPORT_BYTES, sizeRefusal } from './importRules';

class Canvas implements ImportCanvas {
  calls: string[] = [];
  constructor(
    public width = 1200,
    public height = 716,
  ) {}
  loadPDFPage(url: string) {
    this.calls.push(`loadPDFPage ${url}`);
  }
  loadImage(url: string) {
    this.calls.push(`loadImage ${url}`);
  }
  getCanvasWidth() {
    return this.width;
  }
  getCanvasHeight() {
    return this.height;
  }
}

function app(pages: ProjectPage[], opts: { answers?: unknown[]; active?: number; canvas?: Canvas } = {}) {
  const answers = [...(opts.answers ?? [])];
  const log: string[] = [];
  const project: Project = {
    version: '1.0.0',
    name: 'P',
    pages,
    settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
  };
  const ctl = {
    currentProject: project as Project | null,
    activePageIndex: opts.active ?? 0,
    get currentPage() {
      return this.currentProject?.pages[this.activePageIndex] ?? null;
    },
    canvasEditor: opts.canvas ?? new Canvas(),
    isLoading: false,
    loadingMessage: '',
    hasUnsavedChanges: false,
    toasts: [] as string[],
    asked: [] as { message: string; title: string; kind: string }[],
    log,
    showToast(text: string) {
      this.toasts.push(text);
      log.push(`toast ${text}`);
    },
    markDirty() {
      this.hasUnsavedChanges = true;
    },
    async refocusAfterDialog() {
      log.push('refocus');
    },
    async askAndRefocus(message: string, options: AskOptions) {
      this.asked.push({ message, ...options });
      const a = answers.shift();
      if (a instanceof Error) throw a;
      return a === true;
    },
  };
  return ctl satisfies ImportController;
}

const img = (n: number, w = 1190.56, h = 1683.78): PdfPageImage => ({
  pageNumber: n,
  imageData: `data:image/png;base64,P${n}`,
  width: w,
  height: h,
});

function services(over: Partial<ImportServices> & { file?: Uint8Array; path?: unknown } = {}) {
  const calls: string[] = [];
  const s: ImportServices & { calls: string[] } = {
    calls,
    async openDialog(options) {
      calls.push(`open ${JSON.stringify(options.filters)}`);
      return ('path' in over ? over.path : '/plans/a.pdf') as string;
    },
    async readFile(path) {
      calls.push(`read ${path}`);
      return over.file ?? new Uint8Array([1, 2, 3]);
    },
    async loadPDF() {
      calls.push('loadPDF');
      return [img(1)];
    },
    async bytesToDataUrl() {
      return 'data:application/octet-stream;base64,AAAA';
    },
    async pictureSize() {
      return { width: 4000, height: 2828 };
    },
    now: () => 1700000000000,
    ...over,
  };
  return s;
}

const page = (name: string, id = name) => ({ ...blankPage(id, name), shapes: [], calibration: null });

describe('import rules', () => {
  test.each([
    ['/p/plan.pdf', 'pdf'],
    ['C:\\P\\PLAN.PDF', 'pdf'],
    ['/p/drawing.dxf', 'dxf'],
    ['/p/X.DXF', 'dxf'],
    ['/p/hall.png', 'picture'],
    ['/p/hall.JPG', 'picture'],
    ['/p/notes.txt', 'picture'],
    ['/p/pdf', 'picture'],
    ['/p/plan.pdf.png', 'picture'],
  ])('%s takes the %s branch', (path, branch) => {
    expect(importBranch(path)).toBe(branch);
  });

  test.each([
    [0, 'Error: File is empty'],
    [1, null],
    [MAX_IMPORT_BYTES, null],
    [52_428_800, null],
    [MAX_IMPORT_BYTES + 1, 'File too large (max 50MB)'],
  ])('%d bytes: %s', (size, refusal) => {
    expect(sizeRefusal(size)).toBe(refusal);
  });
});

describe('importFile', () => {
  test('the dialog offers the two filters and a cancel ends the flow without a word', async () => {
    const a = app([page('Page 1')]);
    const s = services({ path: null });
    await importFile(a, s);
    expect(s.calls).toEqual([
      'open [{"name":"Images & PDFs","extensions":["png","jpg","jpeg","pdf","dxf"]},{"name":"All Files","extensions":["*"]}]',
    ]);
    expect(a.log).toEqual(['refocus']);
    expect(a.isLoading).toBe(false);
  });

  test('a list of paths is taken as a cancel', async () => {
    const a = app([page('Page 1')]);
    const s = services({ path: ['/a.pdf', '/b.pdf'] });
    await importFile(a, s);
    expect(s.calls).toHaveLength(1);
    expect(a.toasts).toEqual([]);
  });

  test.each([
    ['dialog', { openDialog: () => Promise.reject(new Error('no portal')) }, 'File error: no portal'],
    ['read', { readFile: () => Promise.reject(new Error('path: /x: denied')) }, 'Import error: path: /x: denied'],
    ['empty', { file: new Uint8Array(0) }, 'Error: File is empty'],
    ['too large', { file: new Uint8Array(MAX_IMPORT_BYTES + 1) }, 'File too large (max 50MB)'],
    ['dxf', { path: '/p/plan.dxf' }, 'DXF support coming soon'],
    [
      'pdf that fails',
      { loadPDF: () => Promise.reject(new Error('Failed to load PDF. Please try a different file.')) },
      'Error loading PDF: Failed to load PDF. Please try a different file.',
    ],
    ['pdf without pages', { loadPDF: async () => [] }, 'Error: Could not read PDF pages'],
  ] as const)('%s: one message, the page and the mark unchanged, the busy layer gone', async (_n, over, message) => {
    const before = page('Page 1');
    const a = app([before]);
    const s = services(over as Partial<ImportServices>);
    let busyWhileReading = false;
    const read = s.readFile;
    s.readFile = (p) => {
      busyWhileReading = a.isLoading && a.loadingMessage === 'Importing...';
      return read(p);
    };
    await importFile(a, s);
    expect(a.toasts).toEqual([message]);
    expect(a.currentProject!.pages).toEqual([page('Page 1')]);
    expect(a.hasUnsavedChanges).toBe(false);
    expect(a.canvasEditor.calls).toEqual([]);
    expect(a.isLoading).toBe(false);
    if (!message.startsWith('File error')) expect(busyWhileReading).toBe(true);
  });

  test('a zero-byte file is refused as empty, never as too large, and is not parsed', async () => {
    const a = app([page('Page 1')]);
    const s = services({ file: new Uint8Array(0) });
    await importFile(a, s);
    expect(s.calls.filter((c) => c === 'loadPDF')).toEqual([]);
  });

  test('a one-page PDF: sizes unrounded, canvas size kept, original size untouched, marked, told', async () => {
    const p = { ...page('Hall'), originalWidth: 400, originalHeight: 300, shapes: [{ id: 's' }] } as ProjectPage;
    const a = app([p]);
    const before = a.currentProject;
    await importFile(a, services({ path: '/p/PLAN.PDF' }));
    expect(a.currentProject).not.toBe(before);
    expect(a.currentPage).toMatchObject({
      name: 'Hall',
      imageData: 'data:image/png;base64,P1',
      width: 1190.56,
      height: 1683.78,
      savedCanvasWidth: 1200,
      savedCanvasHeight: 716,
      originalWidth: 400,
      originalHeight: 300,
      shapes: [{ id: 's' }],
    });
    expect(a.canvasEditor.calls).toEqual(['loadPDFPage data:image/png;base64,P1']);
    expect(a.hasUnsavedChanges).toBe(true);
    expect(a.toasts).toEqual(['PDF loaded: 1 page']);
    expect(a.asked).toEqual([]);
  });

  test('a canvas that reports no size leaves the saved canvas size out', async () => {
    const p = { ...page('Page 1'), savedCanvasWidth: 900, savedCanvasHeight: 600 };
    const a = app([p], { canvas: new Canvas(0, 0) });
    await importFile(a, services());
    expect(a.currentPage).not.toHaveProperty('savedCanvasWidth');
    expect(a.currentPage).not.toHaveProperty('savedCanvasHeight');
  });

  const three = { loadPDF: async () => [img(1, 4767.88, 3367.56), img(2, 4767.88, 3367.56), img(3, 3367.56, 4767.88)] };

  test.each([
    ['Page 1', 'PDF Page 1'],
    ['Hall', 'Hall'],
  ])('Yes on a three-page PDF with the current page named %s', async (name, renamed) => {
    const a = app([page(name, 'p1'), page('Page 2', 'p2')], { answers: [true] });
    await importFile(a, services(three));
    expect(a.asked).toEqual([
      {
        message: 'PDF has 3 pages. Import ALL pages as separate project pages? (No = import only page 1)',
        title: 'Multi-page PDF',
        kind: 'info',
      },
    ]);
    const pages = a.currentProject!.pages;
    expect(pages.map((p) => p.name)).toEqual([renamed, 'Page 2', 'PDF Page 2', 'PDF Page 3']);
    expect(a.activePageIndex).toBe(0);
    expect(pages.slice(2)).toEqual([
      {
        id: 'page-pdf-1700000000000-1',
        name: 'PDF Page 2',
        imageData: 'data:image/png;base64,P2',
        calibration: null,
        shapes: [],
        width: 4767.88,
        height: 3367.56,
      },
      {
        id: 'page-pdf-1700000000000-2',
        name: 'PDF Page 3',
        imageData: 'data:image/png;base64,P3',
        calibration: null,
        shapes: [],
        width: 3367.56,
        height: 4767.88,
      },
    ]);
    expect(pages[0]).toMatchObject({ imageData: 'data:image/png;base64,P1', savedCanvasWidth: 1200 });
    expect(a.canvasEditor.calls).toEqual(['loadPDFPage data:image/png;base64,P1']);
    expect(a.hasUnsavedChanges).toBe(true);
    expect(a.toasts).toEqual(['PDF: 3 pages imported']);
    expect(a.isLoading).toBe(false);
  });

  test('No keeps the name and drops the further pages', async () => {
    const a = app([page('Page 1', 'p1'), page('Page 2', 'p2')], { answers: [false], active: 1 });
    await importFile(a, services(three));
    expect(a.currentProject!.pages.map((p) => [p.name, p.imageData])).toEqual([
      ['Page 1', null],
      ['Page 2', 'data:image/png;base64,P1'],
    ]);
    expect(a.toasts).toEqual(['PDF: page 1 of 3 loaded']);
    expect(a.hasUnsavedChanges).toBe(true);
  });

  test('a failing question changes nothing and says the PDF is invalid', async () => {
    const a = app([page('Page 1')], { answers: [new Error('dialog gone')] });
    await importFile(a, services(three));
    expect(a.currentProject!.pages).toEqual([page('Page 1')]);
    expect(a.canvasEditor.calls).toEqual([]);
    expect(a.hasUnsavedChanges).toBe(false);
    expect(a.toasts).toEqual(['Error loading PDF: Invalid PDF file']);
    expect(a.isLoading).toBe(false);
  });

  test('two rendered pages of three: the question names 2 and the added page is PDF Page 2', async () => {
    const a = app([page('Page 1')], { answers: [true] });
    await importFile(a, services({ loadPDF: async () => [img(1), img(3)] }));
    expect(a.asked[0].message).toMatch(/^PDF has 2 pages\./);
    expect(a.currentProject!.pages.map((p) => [p.name, p.imageData])).toEqual([
      ['PDF Page 1', 'data:image/png;base64,P1'],
      ['PDF Page 2', 'data:image/png;base64,P3'],
    ]);
  });

  test('a picture: inline bytes, natural size as size and original size, no toast; busy gone while decoding', async () => {
    const p = { ...page('Page 1'), shapes: [{ id: 's' }], calibration: { scaleFactor: 10 } } as unknown as ProjectPage;
    const a = app([p]);
    let busyWhileDecoding: boolean | null = null;
    await importFile(
      a,
      services({
        path: '/p/hall.png',
        pictureSize: async () => {
          busyWhileDecoding = a.isLoading;
          return { width: 4000, height: 2828 };
        },
      }),
    );
    expect(busyWhileDecoding).toBe(false);
    expect(a.currentPage).toMatchObject({
      imageData: 'data:application/octet-stream;base64,AAAA',
      width: 4000,
      height: 2828,
      originalWidth: 4000,
      originalHeight: 2828,
      savedCanvasWidth: 1200,
      savedCanvasHeight: 716,
      shapes: [{ id: 's' }],
      calibration: { scaleFactor: 10 },
    });
    expect(a.canvasEditor.calls).toEqual(['loadImage data:application/octet-stream;base64,AAAA']);
    expect(a.hasUnsavedChanges).toBe(true);
    expect(a.toasts).toEqual([]);
  });

  test('a file that does not decode as a picture leaves background, sizes and mark, and says so', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const p = {
      ...page('Page 1'),
      imageData: 'data:image/png;base64,OLD',
      originalWidth: 400,
      originalHeight: 300,
      savedCanvasWidth: 900,
      savedCanvasHeight: 500,
    };
    const a = app([p]);
    const before = structuredClone(p);
    await importFile(
      a,
      services({
        path: '/p/not-a-picture.png',
        pictureSize: () => Promise.reject(new Error('EncodingError')),
      }),
    );
    warn.mockRestore();
    expect(a.currentPage).toEqual(before);
    expect(a.canvasEditor.calls).toEqual([]);
    expect(a.hasUnsavedChanges).toBe(false);
    expect(a.toasts).toEqual(['Import error: The file is not a picture that can be shown']);
    expect(a.isLoading).toBe(false);
  });
});
