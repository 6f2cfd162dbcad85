import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ExportImage, PixelRect, PrintPreviews, PrintRequest, Project, Shape } from '../model';
import { exportToCSV } from './csv';
import {
  MAX_BITMAP_AREA,
  MAX_BITMAP_SIDE,
  MSG,
  closePrintDialog,
  fittingMultiplier,
  handlePrintExecute,
  openPrintDialog,
  quickExportCSV,
  quickExportPDF,
  quickExportPNG,
  quickExportRegion,
  startDefineArea,
  type ExportCanvas,
  type ExportController,
  type ExportHost,
} from './exportFlows';
import { line, pdfInfo, pdfPages, pngDataUrl, rect, scratchFile } from '../../tests/support/testFiles';
import { pictureBytes } from '../files/base64';
import type { FileBytes } from '../host';
import { embeddedPicture } from '../../tests/support/testFiles';

// the documents are read back by outside programs, which take their time on a busy machine
vi.setConfig({ testTimeout: 30_000 });

const PAGE_PNG = pngDataUrl(12, 8, [255, 255, 255, 255]);
const AREA_PNG = pngDataUrl(4, 3, [0, 0, 255, 255]);

class FakeCanvas implements ExportCanvas {
  calls: string[] = [];
  shapes: Shape[] = [];
  width = 1200;
  height = 800;
  page: string | null = PAGE_PNG;
  bounds: string | null = AREA_PNG;
  region: string | null = AREA_PNG;
  view = PAGE_PNG;
  areaCallback: ((rect: PixelRect) => void) | null = null;

  deselectAll() {
    this.calls.push('deselectAll');
  }
  exportRegion(mode: string, padding?: number, multiplier?: number) {
    this.calls.push(`exportRegion ${mode} ${padding} ${multiplier}`);
    return this.page;
  }
  exportBounds(r: PixelRect, multiplier?: number) {
    this.calls.push(`exportBounds ${r.left},${r.top},${r.width},${r.height} ${multiplier}`);
    return this.bounds;
  }
  startAreaSelection(callback: (rect: PixelRect) => void) {
    this.calls.push('startAreaSelection');
    this.areaCallback = callback;
  }
  getAllShapes() {
    this.calls.push('getAllShapes');
    return this.shapes.map((s) => ({ ...s }));
  }
  exportPNG() {
    this.calls.push('exportPNG');
    return this.view;
  }
  getExportData(multiplier?: number): ExportImage {
    this.calls.push(`getExportData ${multiplier}`);
    return { dataUrl: this.view, aspectRatio: this.height / this.width };
  }
  exportShapeRegion(padding?: number, multiplier?: number) {
    this.calls.push(`exportShapeRegion ${padding} ${multiplier}`);
    return this.region;
  }
  getCanvasWidth() {
    return this.width;
  }
  getCanvasHeight() {
    return this.height;
  }
}

/** A host whose answers the test sets; every call is logged, and written files are kept. */
class FakeHost implements ExportHost {
  calls: unknown[][] = [];
  files = new Map<string, Uint8Array>();
  savePath: string | null = '/out/file';
  failures: Partial<Record<keyof ExportHost, string>> = {};
  /** runs while the save dialog is shown */
  duringDialog: () => void = () => {};

  private step(name: keyof ExportHost, ...args: unknown[]) {
    this.calls.push([name, ...args]);
    // the host answers a refused service with its error text
    if (this.failures[name] !== undefined) return Promise.reject(this.failures[name]);
    return Promise.resolve();
  }
  async saveDialog(options: { filters: { name: string; extensions: string[] }[]; defaultPath?: string }) {
    await this.step('saveDialog', options);
    this.duringDialog();
    return this.savePath;
  }
  async writeFile(path: string, bytes: FileBytes) {
    await this.step('writeFile', path);
    // a document may come in pieces; the file is their sequence
    this.files.set(path, bytes instanceof Uint8Array ? bytes : Buffer.concat(bytes));
  }
  async localDataDir() {
    await this.step('localDataDir');
    return '/data/kestrovane/';
  }
  async createDir(path: string, options?: { recursive?: boolean }) {
    await this.step('createDir', path, options);
  }
  async openWithSystem(path: string) {
    await this.step('openWithSystem', path);
  }
}

class FakeApp implements ExportController {
  currentProject: Project | null = {
    version: '1.0.0',
    name: 'Untitled Project',
    pages: [],
    settings: {} as Project['settings'],
  };
  canvasEditor: FakeCanvas | null = new FakeCanvas();
  host = new FakeHost();
  printModalOpen = false;
  printPreviews: PrintPreviews = { page: null, area: null };
  definedArea: PixelRect | null = null;
  isSelectingArea = false;
  selectedShape: Shape | null = null;
  showPropertiesPanel = false;
  toasts: string[] = [];
  refocused = 0;
  showToast(text: string) {
    this.toasts.push(text);
  }
  async refocusAfterDialog() {
    this.refocused++;
  }
  get canvas(): FakeCanvas {
    return this.canvasEditor!;
  }
}

const request = (action: PrintRequest['action'], extra: Partial<PrintRequest> = {}): PrintRequest => ({
  action,
  scope: 'page',
  padding: 0,
  quality: 4,
  paperWidthMm: 297,
  paperHeightMm: 210,
  ...extra,
});
const AREA: PixelRect = { left: 50, top: 40, width: 400, height: 300 };
const SHAPES = [rect('r1', 12.5, 14.2, { label: 'Stage' }), line('l1', 3)];
const written = (app: FakeApp, path: string) => scratchFile('out.pdf', app.host.files.get(path)!);
const text = (bytes: Uint8Array | undefined) => new TextDecoder().decode(bytes);

/** An app whose dialog is shown with previews, as it is when one of its buttons is pressed. */
function shownDialog(): FakeApp {
  const app = new FakeApp();
  app.printModalOpen = true;
  app.printPreviews = { page: PAGE_PNG, area: null };
  app.canvas.shapes = SHAPES;
  return app;
}

describe('opening the dialog', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('clears the selection at once and makes the previews 50 ms later', async () => {
    const app = new FakeApp();
    app.selectedShape = SHAPES[0];
    app.showPropertiesPanel = true;
    app.definedArea = AREA;
    const done = openPrintDialog(app);
    expect(app.canvas.calls).toEqual(['deselectAll']);
    expect([app.selectedShape, app.showPropertiesPanel, app.printModalOpen]).toEqual([null, false, false]);
    await vi.advanceTimersByTimeAsync(49);
    expect(app.canvas.calls).toEqual(['deselectAll']);
    await vi.advanceTimersByTimeAsync(1);
    await done;
    expect(app.canvas.calls).toEqual(['deselectAll', 'exportRegion page 0 1', 'exportBounds 50,40,400,300 1']);
    expect(app.printPreviews).toEqual({ page: PAGE_PNG, area: AREA_PNG });
    expect(app.printModalOpen).toBe(true);
  });

  it('without a print area the area preview is none; a missing picture is none; without a project nothing happens', async () => {
    const app = new FakeApp();
    app.canvas.page = null;
    const done = openPrintDialog(app);
    await vi.advanceTimersByTimeAsync(50);
    await done;
    expect(app.printPreviews).toEqual({ page: null, area: null });
    expect(app.canvas.calls).not.toContain(expect.stringMatching(/^exportBounds/));

    const none = new FakeApp();
    none.currentProject = null;
    await openPrintDialog(none);
    expect(none.canvas.calls).toEqual([]);
    expect(none.printModalOpen).toBe(false);
  });

  it('the close event hides the dialog and empties the previews', () => {
    const app = shownDialog();
    closePrintDialog(app);
    expect([app.printModalOpen, app.printPreviews]).toEqual([false, { page: null, area: null }]);
  });
});

describe('defining the print area', () => {
  it('hides the dialog, keeps the previews, prompts, and a kept drag sets the area and shows the dialog', () => {
    const app = shownDialog();
    startDefineArea(app);
    expect(app.printModalOpen).toBe(false);
    expect(app.printPreviews.page).toBe(PAGE_PNG);
    expect(app.isSelectingArea).toBe(true);
    expect(app.toasts).toEqual([MSG.areaPrompt]);
    // no selection is cleared and no wait is made
    expect(app.canvas.calls).toEqual(['startAreaSelection']);

    app.canvas.areaCallback!({ left: 10, top: 20, width: 300, height: 200 });
    expect(app.isSelectingArea).toBe(false);
    expect(app.definedArea).toEqual({ left: 10, top: 20, width: 300, height: 200 });
    expect(app.canvas.calls.slice(1)).toEqual(['exportRegion page 0 1', 'exportBounds 10,20,300,200 1']);
    expect(app.printPreviews).toEqual({ page: PAGE_PNG, area: AREA_PNG });
    expect(app.printModalOpen).toBe(true);
    expect(app.toasts).toEqual([MSG.areaPrompt, '✅ Area defined']);
  });

  it('a drag too small keeps the earlier area, warns and shows the dialog with previews', () => {
    const app = shownDialog();
    app.definedArea = AREA;
    startDefineArea(app);
    app.canvas.areaCallback!({ left: 0, top: 0, width: 0, height: 0 });
    expect(app.definedArea).toEqual(AREA);
    expect(app.isSelectingArea).toBe(false);
    expect(app.printModalOpen).toBe(true);
    expect(app.printPreviews).toEqual({ page: PAGE_PNG, area: AREA_PNG });
    expect(app.toasts).toEqual([MSG.areaPrompt, '⚠️ Area selection cancelled']);
  });
});

describe("the dialog's CSV output", () => {
  it('warns on a page without shapes and leaves the dialog shown', async () => {
    const app = shownDialog();
    app.canvas.shapes = [];
    await handlePrintExecute(app, request('csv'));
    expect(app.toasts).toEqual(['⚠️ No shapes to export']);
    expect(app.host.calls).toEqual([]);
    expect(app.printModalOpen).toBe(true);
  });

  it('saves the list as UTF-8 under the project name, refocuses, and hides the dialog', async () => {
    const app = shownDialog();
    app.canvas.shapes = [line('l', 1, { label: 'Bühne' })];
    await handlePrintExecute(app, request('csv', { scope: 'area', quality: 6 }));
    expect(app.host.calls).toEqual([
      ['saveDialog', { filters: [{ name: 'CSV File', extensions: ['csv'] }], defaultPath: 'Untitled Project.csv' }],
      ['writeFile', '/out/file'],
    ]);
    const bytes = app.host.files.get('/out/file')!;
    expect(text(bytes)).toBe(exportToCSV(app.canvas.shapes));
    expect([...bytes.slice(0, 3)]).not.toEqual([0xef, 0xbb, 0xbf]);
    expect(app.refocused).toBe(1);
    expect(app.toasts).toEqual(['📊 CSV saved']);
    expect([app.printModalOpen, app.printPreviews]).toEqual([false, { page: null, area: null }]);
    // the scope, paper and quality play no part; no picture is made
    expect(app.canvas.calls).toEqual(['getAllShapes']);
  });

  it('a cancelled save dialog writes nothing, says nothing and hides the dialog', async () => {
    const app = shownDialog();
    app.host.savePath = null;
    app.currentProject!.name = '';
    await handlePrintExecute(app, request('csv'));
    expect(app.host.calls).toEqual([
      ['saveDialog', { filters: [{ name: 'CSV File', extensions: ['csv'] }], defaultPath: 'export.csv' }],
    ]);
    expect(app.toasts).toEqual([]);
    expect(app.refocused).toBe(1);
    expect(app.printModalOpen).toBe(false);
  });

  it('a shape without a valid time still gives the list, with its Created field empty', async () => {
    const app = shownDialog();
    app.canvas.shapes = [line('a', 1), line('b', 2, { createdAt: undefined })];
    await handlePrintExecute(app, request('csv'));
    expect(text(app.host.files.get('/out/file')).split('\n')[2]).toMatch(/^b,line,,2\.0000,m,,,$/);
    expect(app.toasts).toEqual(['📊 CSV saved']);
  });
});

describe("the dialog's picture outputs", () => {
  it.each([
    ['print', 'page', null, '⚠️ Nothing to export in selected scope'],
    ['pdf', 'area', AREA_PNG, '⚠️ No area defined'],
    ['png', 'area', null, '⚠️ No area defined'],
  ] as const)(
    '%s of scope %s stops with a warning and leaves the dialog shown',
    async (action, scope, page, message) => {
      const app = shownDialog();
      app.canvas.page = page;
      await handlePrintExecute(app, request(action, { scope }));
      expect(app.toasts).toEqual([message]);
      expect(app.host.calls).toEqual([]);
      expect(app.printModalOpen).toBe(true);
    },
  );

  it('a print area the canvas gives no picture of warns that there is nothing to export', async () => {
    const app = shownDialog();
    app.definedArea = AREA;
    app.canvas.bounds = null;
    await handlePrintExecute(app, request('png', { scope: 'area', quality: 3 }));
    expect(app.canvas.calls).toEqual(['exportBounds 50,40,400,300 3']);
    expect(app.toasts).toEqual(['⚠️ Nothing to export in selected scope']);
  });

  it('print writes the report to the print document in the local data folder and opens it', async () => {
    const app = shownDialog();
    await handlePrintExecute(app, request('print', { quality: 6, paperWidthMm: 210, paperHeightMm: 297 }));
    expect(app.canvas.calls).toEqual(['exportRegion page 0 6', 'getAllShapes']);
    expect(app.host.calls).toEqual([
      ['localDataDir'],
      ['createDir', '/data/kestrovane/', { recursive: true }],
      ['writeFile', '/data/kestrovane/kestrovane_print.pdf'],
      ['openWithSystem', '/data/kestrovane/kestrovane_print.pdf'],
    ]);
    const info = pdfInfo(written(app, '/data/kestrovane/kestrovane_print.pdf'));
    expect([info.pages, Math.round(info.widthMm), Math.round(info.heightMm)]).toEqual([2, 210, 297]);
    expect(app.toasts).toEqual(['🖨 PDF opened — use your PDF viewer to print']);
    expect(app.refocused).toBe(0);
    expect([app.printModalOpen, app.printPreviews]).toEqual([false, { page: null, area: null }]);
  });

  it.each([
    ['the folder cannot be made: ignored', 'createDir', null],
    ['the write fails', 'writeFile', '⚠️ Print failed: Permission denied'],
    ['the opener is not available', 'openWithSystem', '⚠️ Print failed: Permission denied'],
    ['the data folder is refused', 'localDataDir', '⚠️ Print failed: Permission denied'],
  ] as const)('print when %s', async (_name, failing, message) => {
    const app = shownDialog();
    app.host.failures[failing] = 'Permission denied';
    await handlePrintExecute(app, request('print'));
    expect(app.toasts).toEqual([message ?? '🖨 PDF opened — use your PDF viewer to print']);
    expect(app.printModalOpen).toBe(false);
    expect(app.printPreviews).toEqual({ page: null, area: null });
  });

  it('print reports a document that cannot be built', async () => {
    const app = shownDialog();
    app.canvas.page = 'data:image/png;base64,AAAA';
    await handlePrintExecute(app, request('print'));
    expect(app.toasts).toHaveLength(1);
    expect(app.toasts[0]).toMatch(/^⚠️ Print failed: ./);
    expect(app.host.calls.map((c) => c[0])).toEqual(['localDataDir', 'createDir']);
  });

  it("PDF of the print area: the picture before the dialog, the shapes after it, the chosen paper and the area's ratio", async () => {
    const app = shownDialog();
    app.definedArea = AREA;
    app.host.duringDialog = () => {
      app.canvas.calls.push('(dialog)');
      app.canvas.shapes = [...SHAPES, line('late', 7, { label: 'drawn meanwhile' })];
    };
    await handlePrintExecute(app, request('pdf', { scope: 'area', quality: 2, paperWidthMm: 210, paperHeightMm: 297 }));
    expect(app.canvas.calls).toEqual(['exportBounds 50,40,400,300 2', '(dialog)', 'getAllShapes']);
    expect(app.host.calls[0]).toEqual([
      'saveDialog',
      { filters: [{ name: 'PDF Document', extensions: ['pdf'] }], defaultPath: 'Untitled Project.pdf' },
    ]);
    const path = written(app, '/out/file');
    expect(Math.round(pdfInfo(path).widthMm)).toBe(210);
    expect(pdfPages(path)[1]).toContain('drawn meanwhile');
    // 190 mm wide at the area's 3 : 4 ratio
    const stream = Buffer.from(app.host.files.get('/out/file')!).toString('latin1');
    const [w, h] = /q\s+([\d.]+) 0 0 ([\d.]+) [\d.]+ [\d.]+ cm\s+\/I\d+ Do/
      .exec(stream)!
      .slice(1)
      .map((v) => (Number(v) * 25.4) / 72);
    expect(w).toBeCloseTo(190, 2);
    expect(h).toBeCloseTo(142.5, 2);
    expect(app.toasts).toEqual(['📄 PDF saved']);
    expect(app.refocused).toBe(1);
    expect(app.printModalOpen).toBe(false);
  });

  it("PNG writes the picture's own bytes", async () => {
    const app = shownDialog();
    await handlePrintExecute(app, request('png', { quality: 5 }));
    expect(app.canvas.calls).toEqual(['exportRegion page 0 5']);
    expect(app.host.calls[0]).toEqual([
      'saveDialog',
      { filters: [{ name: 'PNG Image', extensions: ['png'] }], defaultPath: 'Untitled Project.png' },
    ]);
    expect(app.host.files.get('/out/file')).toEqual(pictureBytes(PAGE_PNG));
    expect(app.toasts).toEqual(['🖼 PNG saved']);
    expect(app.printModalOpen).toBe(false);
  });

  it.each([
    ['pdf', 'saveDialog'],
    ['pdf', 'writeFile'],
    ['png', 'saveDialog'],
    ['png', 'writeFile'],
    ['csv', 'saveDialog'],
    ['csv', 'writeFile'],
  ] as const)('%s: a failing %s is reported and the dialog stays shown with its settings', async (action, failing) => {
    const app = shownDialog();
    app.host.failures[failing] = 'disk full';
    await handlePrintExecute(app, request(action));
    expect(app.toasts).toEqual(['❌ Error: disk full']);
    expect(app.refocused).toBe(1);
    expect(app.printModalOpen).toBe(true);
    expect(app.printPreviews.page).toBe(PAGE_PNG);
  });

  it('pdf: a document that cannot be built is reported', async () => {
    const app = shownDialog();
    app.canvas.page = 'data:image/png;base64,AAAA';
    await handlePrintExecute(app, request('pdf'));
    expect(app.toasts[0]).toMatch(/^❌ Error: ./);
    expect(app.host.files.size).toBe(0);
  });
});

describe("the palette's exports", () => {
  it('export pdf: the current view at 12 and the shapes, read before the dialog, on A4 landscape', async () => {
    const app = new FakeApp();
    app.canvas.shapes = SHAPES;
    await quickExportPDF(app);
    expect(app.canvas.calls).toEqual(['getExportData 12', 'getAllShapes']);
    expect(app.host.calls[0]).toEqual([
      'saveDialog',
      { filters: [{ name: 'PDF Document', extensions: ['pdf'] }], defaultPath: 'Untitled Project.pdf' },
    ]);
    const info = pdfInfo(written(app, '/out/file'));
    expect([info.pages, Math.round(info.widthMm), Math.round(info.heightMm)]).toEqual([2, 297, 210]);
    expect(app.toasts).toEqual(['📄 PDF saved']);
    expect(app.refocused).toBe(1);
  });

  it('export pdf of a canvas whose ×12 view exceeds the largest bitmap uses the largest multiplier that fits', async () => {
    const app = new FakeApp();
    app.canvas.width = 1920;
    app.canvas.height = 1080;
    await quickExportPDF(app);
    const m = Number(app.canvas.calls[0].split(' ')[1]);
    expect(m).toBeLessThan(12);
    expect(m).toBeGreaterThan(11.3);
    expect(Math.floor(1920 * m) * Math.floor(1080 * m)).toBeLessThanOrEqual(MAX_BITMAP_AREA);
    // an empty page gives a one-page report
    expect(pdfInfo(written(app, '/out/file')).pages).toBe(1);
  });

  it.each([
    // canvas, wanted, expected (null: below the wanted one and fitting)
    [1200, 800, 12, 12],
    [1000, 600, 2, 2],
    [1920, 1080, 12, null],
    [6000, 100, 12, null],
    [70000, 10, 12, 1],
    [0, 0, 12, 12],
  ])('fittingMultiplier for %i × %i at %i', (w, h, wanted, expected) => {
    const m = fittingMultiplier(w, h, wanted);
    if (expected !== null) expect(m).toBe(expected);
    else {
      expect(m).toBeLessThan(wanted);
      expect(Math.floor(w * m)).toBeLessThanOrEqual(MAX_BITMAP_SIDE);
      expect(Math.floor(w * m) * Math.floor(h * m)).toBeLessThanOrEqual(MAX_BITMAP_AREA);
      // and no more than a hair below the limit
      expect(
        Math.floor(w * m * 1.001) * Math.floor(h * m * 1.001) > MAX_BITMAP_AREA ||
          Math.floor(w * m * 1.001) > MAX_BITMAP_SIDE,
      ).toBe(true);
    }
  });

  it.each([
    ['pdf', quickExportPDF, 'export.pdf', 'PDF Document', '📄 PDF saved'],
    ['png', quickExportPNG, 'export.png', 'PNG Image', '🖼 PNG saved'],
    ['csv', quickExportCSV, 'measurements.csv', 'CSV File', '📊 CSV saved'],
    ['region', quickExportRegion, 'region-region.png', 'PNG Image', '🖼 Region PNG saved'],
  ] as const)(
    'export %s: fallback name, filter and message; the print dialog untouched',
    async (_n, run, name, filter, message) => {
      const app = new FakeApp();
      app.currentProject!.name = '';
      app.canvas.shapes = SHAPES;
      app.printPreviews = { page: PAGE_PNG, area: null };
      await run(app);
      expect(app.host.calls[0]).toEqual([
        'saveDialog',
        { filters: [{ name: filter, extensions: [name.split('.').pop()] }], defaultPath: name },
      ]);
      expect(app.host.calls[1]).toEqual(['writeFile', '/out/file']);
      expect(app.toasts).toEqual([message]);
      expect([app.printModalOpen, app.printPreviews]).toEqual([false, { page: PAGE_PNG, area: null }]);
    },
  );

  it("export png writes the current view at 2; export region the shapes' region at padding 40 and 4", async () => {
    const app = new FakeApp();
    await quickExportPNG(app);
    await quickExportRegion(app);
    expect(app.canvas.calls).toEqual(['exportPNG', 'exportShapeRegion 40 4']);
    expect(app.host.files.get('/out/file')).toEqual(pictureBytes(AREA_PNG));
    expect(app.host.calls[2]).toEqual([
      'saveDialog',
      { filters: [{ name: 'PNG Image', extensions: ['png'] }], defaultPath: 'Untitled Project-region.png' },
    ]);
  });

  it('stops: csv on a page without shapes and everything without a canvas silently; region without shapes with its message', async () => {
    const app = new FakeApp();
    await quickExportCSV(app);
    app.canvas.region = null;
    await quickExportRegion(app);
    expect(app.toasts).toEqual(['No shapes to export']);
    const bare = new FakeApp();
    bare.canvasEditor = null;
    for (const run of [quickExportPDF, quickExportPNG, quickExportCSV, quickExportRegion]) await run(bare);
    expect([bare.toasts, bare.host.calls]).toEqual([[], []]);
    expect(app.host.calls).toEqual([]);
  });

  it.each([
    [quickExportPDF, 'writeFile'],
    [quickExportPNG, 'saveDialog'],
    [quickExportCSV, 'writeFile'],
    [quickExportRegion, 'saveDialog'],
  ] as const)('%o: a failing %s is reported', async (run, failing) => {
    const app = new FakeApp();
    app.canvas.shapes = SHAPES;
    app.host.failures[failing] = 'refused';
    await run(app);
    expect(app.toasts).toEqual(['❌ Error: refused']);
  });
});

/** A canvas that also renders its current view strip by strip: a W × H picture whose every sample differs from its neighbours. */
class StripCanvas extends FakeCanvas {
  static readonly W = 41;
  static readonly H = 29;
  /** a pixel whose alpha is not 255, or none */
  seeThrough: { x: number; y: number } | null = null;
  pixel(x: number, y: number): [number, number, number, number] {
    const alpha = this.seeThrough?.x === x && this.seeThrough.y === y ? 200 : 255;
    return [(x * 7 + y * 3) & 0xff, (x * x + y * 11) & 0xff, (x * y * 5 + 17) & 0xff, alpha];
  }
  async exportViewStrips(multiplier: number, take: (rgba: Uint8ClampedArray, rows: number) => Promise<boolean>) {
    this.calls.push(`exportViewStrips ${multiplier}`);
    const { W, H } = StripCanvas;
    for (let top = 0; top < H; top += 6) {
      const rows = Math.min(6, H - top);
      const rgba = new Uint8ClampedArray(W * rows * 4);
      for (let y = 0; y < rows; y++) for (let x = 0; x < W; x++) rgba.set(this.pixel(x, top + y), (y * W + x) * 4);
      if (!(await take(rgba, rows))) return null;
    }
    return { width: W, height: H };
  }
}

/** Each cross-reference entry of a PDF points at the start of its object ("N 0 obj"). */
function crossReferencesHold(file: Uint8Array): boolean {
  const text = Buffer.from(file).toString('latin1');
  const start = Number(/startxref\n(\d+)\n%%EOF\s*$/.exec(text)![1]);
  expect(text.startsWith('xref\n', start)).toBe(true);
  const entries = [...text.slice(start).matchAll(/^(\d{10}) 00000 n $/gm)].map((m) => Number(m[1]));
  expect(entries.length).toBeGreaterThan(5);
  return entries.every((offset, i) => text.startsWith(`${i + 1} 0 obj`, offset));
}

describe('export pdf of a picture rendered in strips', () => {
  it('the strips go into the report as they come: pdfimages reads back every pixel; the table and the offsets hold', async () => {
    const app = new FakeApp();
    const canvas = new StripCanvas();
    app.canvasEditor = canvas;
    app.canvas.shapes = SHAPES;
    await quickExportPDF(app);
    expect(app.canvas.calls).toEqual(['exportViewStrips 12', 'getAllShapes']);
    const file = app.host.files.get('/out/file')!;
    const path = scratchFile('strips.pdf', file);
    expect(pdfInfo(path).pages).toBe(2);
    expect(crossReferencesHold(file)).toBe(true);
    const picture = embeddedPicture(path);
    const { W, H } = StripCanvas;
    expect([picture.width, picture.height]).toEqual([W, H]);
    const expected = Buffer.alloc(W * H * 3);
    for (let y = 0; y < H; y++)
      for (let x = 0; x < W; x++) expected.set(canvas.pixel(x, y).slice(0, 3), (y * W + x) * 3);
    expect(picture.rgb.equals(expected)).toBe(true);
    expect(pdfPages(path)[1]).toContain('Stage');
    expect(app.toasts).toEqual(['📄 PDF saved']);
  });

  it('a strip that is not opaque stops them: the picture is then rendered whole', async () => {
    const app = new FakeApp();
    const canvas = new StripCanvas();
    canvas.seeThrough = { x: 3, y: 20 };
    app.canvasEditor = canvas;
    await quickExportPDF(app);
    expect(app.canvas.calls).toEqual(['exportViewStrips 12', 'getExportData 12', 'getAllShapes']);
    expect(pdfInfo(written(app, '/out/file')).pages).toBe(1);
    expect(app.toasts).toEqual(['📄 PDF saved']);
  });
});
