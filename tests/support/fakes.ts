// Test doubles for the controller's unit tests: a canvas editor that keeps a
// shape list and the canvas's own undo history, a scripted host, and the few
// window and document members the controller touches.
import type { LineShape, ProjectPage, SelfCheckResult, Shape } from '../../page/model';
import { History } from '../../page/canvas/history';
import { bytesSource, concatBytes } from '../../page/model/bytes';
import type { CanvasApi, CloseRequest, ControllerDeps, ControllerHost } from '../../page/app/controller.svelte';

/** A 10 px horizontal line record from (x, y), measured 10 at scale 1. */
export function testLine(id: string, x = 0, y = 0): LineShape {
  return {
    id,
    type: 'line',
    label: '',
    fillColor: 'transparent',
    strokeColor: '#FFB020',
    strokeWidth: 2,
    createdAt: 1,
    updatedAt: 1,
    measurement: 10,
    start: { x, y },
    end: { x: x + 10, y },
    length: 10,
  };
}

export interface FakeCanvasEvents {
  onShapesChange?: (shapes: Shape[]) => void;
}

export class FakeCanvas implements CanvasApi {
  shapes: Shape[] = [];
  width = 1200;
  height = 716;
  zoom = 100;
  loaded: ProjectPage[] = [];
  calls: string[] = [];
  /** what copySelection, undoLastPolygonPoint and runGeometrySelfCheck answer */
  copies = true;
  polygonPoints = 0;
  selfCheck: SelfCheckResult | null = { ok: true, checked: 0, mismatches: 0, details: [] };
  updates: [string, Partial<Shape>][] = [];
  /** the id a paste hands its callback; null: the clipboard is empty */
  pasteId: string | null = null;
  private readonly history = new History();

  constructor(private readonly events: FakeCanvasEvents = {}) {
    this.history.push([], true);
  }

  /** A history step, as drawing or deleting gives one. */
  push(shapes: Shape[]): void {
    this.shapes = shapes;
    this.history.push(shapes);
    this.events.onShapesChange?.(this.shapes);
  }

  getZoomLevel(): number {
    return this.zoom;
  }
  undo(): boolean {
    return this.restore(this.history.undo());
  }
  redo(): boolean {
    return this.restore(this.history.redo());
  }
  private restore(shapes: Shape[] | null): boolean {
    if (!shapes) return false;
    this.shapes = shapes;
    this.events.onShapesChange?.(this.shapes);
    return true;
  }
  markHistorySaved(): void {
    this.calls.push('markHistorySaved');
    this.history.markSaved();
  }
  isAtSavedState(): boolean {
    return this.history.isAtSaved();
  }
  selectShape(id: string): void {
    this.calls.push(`selectShape ${id}`);
  }
  deleteShape(id: string): void {
    this.calls.push(`deleteShape ${id}`);
    this.push(this.shapes.filter((s) => s.id !== id));
  }
  clearAllShapes(): void {
    this.calls.push('clearAllShapes');
    this.push([]);
  }
  updateShape(id: string, changes: Partial<Shape> = {}): void {
    this.calls.push(`updateShape ${id}`);
    this.updates.push([id, changes]);
  }
  resizeShape(): void {
    this.calls.push('resizeShape');
  }
  toggleShapeVisibility(id: string): void {
    this.calls.push(`toggleShapeVisibility ${id}`);
  }
  toggleShapeLock(id: string): void {
    this.calls.push(`toggleShapeLock ${id}`);
  }
  reorderShapes(ids: string[]): void {
    this.calls.push(`reorderShapes ${ids.join(',')}`);
  }
  clearBackground(): void {
    this.calls.push('clearBackground');
  }
  loadImage(dataUrl: string): void {
    this.calls.push(`loadImage ${dataUrl.length}`);
  }
  loadPDFPage(dataUrl: string): void {
    this.calls.push(`loadPDFPage ${dataUrl.length}`);
  }
  getCanvasWidth(): number {
    return this.width;
  }
  getCanvasHeight(): number {
    return this.height;
  }
  loadPage(page: ProjectPage): void {
    this.loaded.push(page);
    this.shapes = structuredClone(page.shapes);
    this.history.clear();
    this.history.push(this.shapes, true);
    this.zoom = 100;
  }
  startCalibrationMode(): void {
    this.calls.push('startCalibrationMode');
  }
  cancelCalibrationMode(): void {
    this.calls.push('cancelCalibrationMode');
  }
  setCalibration(): void {
    this.calls.push('setCalibration');
  }
  cancelAreaSelection(): void {
    this.calls.push('cancelAreaSelection');
  }
  cancelDrawing(): void {
    this.calls.push('cancelDrawing');
  }
  finishPolygon(): void {
    this.calls.push('finishPolygon');
  }
  undoLastPolygonPoint(): boolean {
    if (this.polygonPoints === 0) return false;
    this.polygonPoints -= 1;
    this.calls.push('undoLastPolygonPoint');
    return true;
  }
  zoomToFit(): void {
    this.calls.push('zoomToFit');
  }
  resetView(): void {
    this.calls.push('resetView');
  }
  zoomToLevel(factor: number): void {
    this.calls.push(`zoomToLevel ${factor}`);
  }
  duplicateShape(shape: Shape, onDone?: () => void): void {
    this.calls.push(`duplicateShape ${shape.id}`);
    onDone?.();
  }
  copySelection(): boolean {
    this.calls.push('copySelection');
    return this.copies;
  }
  pasteShape(onPasted?: (id: string) => void): boolean {
    this.calls.push('pasteShape');
    if (this.pasteId === null) return false;
    onPasted?.(this.pasteId);
    return true;
  }
  runGeometrySelfCheck(): SelfCheckResult | null {
    return this.selfCheck;
  }
  getAllShapes(): Shape[] {
    return structuredClone(this.shapes);
  }
  // the raster exports and the area drag (the print and export flows have their own tests)
  deselectAll(): void {
    this.calls.push('deselectAll');
  }
  exportRegion(): string | null {
    return null;
  }
  exportBounds(): string | null {
    return null;
  }
  startAreaSelection(): void {
    this.calls.push('startAreaSelection');
  }
  exportPNG(): string {
    return '';
  }
  getExportData(): { dataUrl: string; aspectRatio: number } {
    return { dataUrl: '', aspectRatio: 1 };
  }
  exportShapeRegion(): string | null {
    return null;
  }
  /** shape records the next save finds drifted from their drawings */
  drifted = 0;
  normalizeAllShapeData(): number {
    this.calls.push('normalizeAllShapeData');
    return this.drifted;
  }
}

export interface FakeHost extends ControllerHost {
  answers: unknown[];
  asked: { message: string; title: string; kind: string }[];
  focusCalls: number;
  closeHandler: ((request: CloseRequest) => unknown) | null;
  unlistened: number;
  /** the file system: path to bytes */
  files: Map<string, Uint8Array>;
  /** answers of the open and save dialogs in turn (an Error rejects); cancelled when they run out */
  openAnswers: (string | null | Error)[];
  saveAnswers: (string | null | Error)[];
  /** what the save dialogs were offered */
  saveOffers: (string | undefined)[];
  /** a failure for every write, when set */
  writeFailure: Error | null;
  /** makes every host call wait until released (see `hold`) */
  held: (() => void)[] | null;
  opened: string[];
  closes: number;
  fileCalls: string[];
}

/** Answers questions from `answers` in turn (an Error rejects); Yes when they run out. */
export function fakeHost(answers: unknown[] = []): FakeHost {
  const host: FakeHost = {
    answers,
    asked: [],
    focusCalls: 0,
    closeHandler: null,
    unlistened: 0,
    async ask(message, options) {
      host.asked.push({ message, ...options });
      const answer = host.answers.length ? host.answers.shift() : true;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    async focusWindow() {
      host.focusCalls += 1;
    },
    async onCloseRequested(handler) {
      host.closeHandler = handler;
      return () => {
        host.unlistened += 1;
      };
    },
    files: new Map(),
    openAnswers: [],
    saveAnswers: [],
    saveOffers: [],
    writeFailure: null,
    held: null,
    opened: [],
    closes: 0,
    fileCalls: [],
    async openDialog() {
      await step('openDialog');
      const answer = host.openAnswers.length ? host.openAnswers.shift()! : null;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    async saveDialog(options) {
      await step('saveDialog');
      host.saveOffers.push(options.defaultPath);
      const answer = host.saveAnswers.length ? host.saveAnswers.shift()! : null;
      if (answer instanceof Error) throw answer;
      return answer;
    },
    async readFileSource(path) {
      await step(`readFile ${path}`);
      const bytes = host.files.get(path);
      if (!bytes) throw new Error(`No such file: ${path}`);
      return bytesSource(bytes);
    },
    async writeFile(path, bytes) {
      await step(`writeFile ${path}`);
      if (host.writeFailure) throw host.writeFailure;
      host.files.set(path, bytes instanceof Uint8Array ? bytes : concatBytes(bytes));
    },
    async localDataDir() {
      await step('localDataDir');
      return '/data/kestrovane/';
    },
    async createDir(path) {
      await step(`createDir ${path}`);
    },
    async openWithSystem(path) {
      await step(`openWithSystem ${path}`);
      host.opened.push(path);
    },
    async closeWindow() {
      await step('closeWindow');
      host.closes += 1;
    },
  };
  async function step(name: string): Promise<void> {
    host.fileCalls.push(name);
    if (host.held) await new Promise<void>((resolve) => host.held!.push(resolve));
  }
  return host;
}

type Listener = (event: unknown) => void;

/** The window and document members the controller uses, with listener bookkeeping. */
export function fakeDom(innerWidth = 1200) {
  const listeners = new Map<string, Set<Listener>>();
  const add = (type: string, fn: Listener) => {
    if (!listeners.has(type)) listeners.set(type, new Set());
    listeners.get(type)!.add(fn);
  };
  const remove = (type: string, fn: Listener) => listeners.get(type)?.delete(fn);
  const body = {
    style: { pointerEvents: '' },
    tabIndex: 0,
    focused: 0,
    appended: 0,
    appendChild() {
      body.appended += 1;
    },
    focus() {
      body.focused += 1;
    },
  };
  const win = { innerWidth, addEventListener: add, removeEventListener: remove };
  const doc = {
    body,
    visibilityState: 'visible',
    addEventListener: add,
    removeEventListener: remove,
    createElement: () => ({ style: {}, offsetWidth: 0, remove() {} }),
  };
  const count = () => [...listeners.values()].reduce((n, s) => n + s.size, 0);
  const deps: Pick<ControllerDeps, 'window' | 'document' | 'storage'> = {
    window: win as unknown as Window,
    document: doc as unknown as Document,
    storage: null,
  };
  return { deps, body, win, listeners, count };
}
