// The application controller: the open project, the page the canvas shows, the
// selection, every flag that shows a panel or a dialog, and every handler that
// the root view wires to its children. The view (App.svelte) only lays things
// out and forwards events here, so these rules can be driven without clicking.
// Each flow (pages, files, import, print and exports, keys and commands,
// calibration) lives in its own module of plain functions over a narrow interface of this
// class; the controller holds the state and delegates to them in one line.
//
// Object-valued state is held raw (not deeply reactive): records travel to the
// canvas and the host as plain values. A change of the project is therefore
// published by replacing `currentProject` (a copy whose page records are carried
// over), also after a page record was changed where it stands.
import { tick } from 'svelte';
import type {
  Calibration,
  PixelRect,
  PrintPreviews,
  PrintRequest,
  Project,
  ProjectPage,
  RecentFile,
  ResizeRequest,
  Shape,
  ToolId,
} from '../model';
import { Interval, startAutoSaveTimer, writeAutosave } from '../files/autosave';
import { handleCloseRequested, type CloseRequest } from '../files/closeGuard';
import {
  addRecentFile,
  exclusive,
  newProject,
  openAutosaveCopy,
  openProject,
  openRecentProject,
  saveProject,
  saveProjectAs,
  shareProjectFile,
  writeProject,
  type FileHost,
} from '../files/fileOps';
import { readRecentFiles, safeLocalStorage, type RecentStorage } from '../files/recent';
import { offerRecovery } from '../files/recovery';
import {
  applyCalibration,
  cancelCalibration,
  closeCalibrationDialog,
  handleCalibrationComplete,
  handleCalibrationPoint,
  startCalibration,
  type CalibrationCompleteDetail,
  type CalibrationPoints,
  type CalibrationPointDetail,
} from './calibrationFlow';
import { PALETTE_FOCUS_MS, type CommandCanvas } from './commands';
import { clearShapes, performRedo, performUndo } from './editCommands';
import { panelsAfterMove } from './edges';
import { exportFlows, importFlow, withPart } from './lazy';
import type { ExportCanvas, ExportHost } from '../output/exportFlows';
import {
  askAndRefocus,
  focusWindowQuietly,
  refocusAfterDialog,
  wakePointerTracking,
  type FocusedElement,
  type FocusHost,
} from './focus';
import type { AskOptions } from '../host';
import { mergeShape, shapesInOrder } from '../model/project';
import { handleKeyDown } from './keys';
import { runCommand } from './palette';
import {
  appendPage,
  duplicatePage,
  removeBackground,
  removePage,
  showOnCanvas,
  switchPage,
  takeSnapshot,
  touchProject,
  type PagesCanvas,
} from './pagesFlow';

export { EDGE_ZONE, LEFT_PANEL_W, RIGHT_PANEL_W } from './edges';
export { AUTOSAVE_DEFAULT_S } from '../files/autosave';
export { RECENT_FILES_KEY } from '../files/recent';
export type { CloseRequest } from '../files/closeGuard';
export type { AskOptions, DialogKind } from '../host';

export const TOAST_MS = 2000;

/** The canvas methods the controller and its flows call (the canvas editor class has them all). */
export interface CanvasApi extends ExportCanvas, CommandCanvas, PagesCanvas {
  markHistorySaved(): void;
  resizeShape(request: ResizeRequest): void;
  toggleShapeVisibility(id: string): void;
  toggleShapeLock(id: string): void;
  reorderShapes(ids: string[]): void;
  loadImage(dataUrl: string): void;
  loadPDFPage(dataUrl: string): void;
  normalizeAllShapeData(): number;
  startCalibrationMode(): void;
  cancelCalibrationMode(): void;
  setCalibration(calibration: Calibration): void;
}

/** The host services the controller itself uses (the yes/no question, focus, close request). */
export interface ControllerHost extends FocusHost, ExportHost, FileHost {
  /** Registers the close guard; resolves to the function that removes it. */
  onCloseRequested(handler: (request: CloseRequest) => unknown): Promise<() => void>;
}

export interface ControllerDeps {
  host: ControllerHost;
  window?: Window;
  document?: Document;
  /** Where the recent-file list lives; null when storage cannot be reached. */
  storage?: RecentStorage;
  /** Whether this page replaces one whose web process ended (the host says so at document start). */
  webProcessEnded?: boolean;
}

export class AppController {
  // ---- state (initial values as the page starts) ----
  currentTool = $state<ToolId>('select');
  currentProject = $state.raw<Project | null>(null);
  activePageIndex = $state(0);
  selectedShape = $state.raw<Shape | null>(null);
  showPropertiesPanel = $state(false);
  toastMessage = $state('');
  toastVisible = $state(false);
  isLoading = $state(false);
  loadingMessage = $state('');
  leftPanelOpen = $state(false);
  rightPanelOpen = $state(false);
  commandPaletteOpen = $state(false);
  commandInput = $state('');
  commandInputEl = $state.raw<HTMLInputElement | null>(null);
  helpOpen = $state(false);
  mouseX = $state(0);
  mouseY = $state(0);
  zoomLevel = $state(100);
  hasUnsavedChanges = $state(false);
  recentFiles = $state.raw<RecentFile[]>([]);
  showCalibrationModal = $state(false);
  isCalibrating = $state(false);
  calibrationPoints = $state.raw<CalibrationPoints>({ a: null, b: null });
  printModalOpen = $state(false);
  printPreviews = $state.raw<PrintPreviews>({ page: null, area: null });
  definedArea = $state.raw<PixelRect | null>(null);
  isSelectingArea = $state(false);
  currentFilePath = $state<string | null>(null);
  closeConfirmed = false;
  /** the autosave file is not written while set (see offerRecovery) */
  autosaveHeld = false;

  readonly host: ControllerHost;
  readonly #win: Window;
  readonly #doc: Document;
  readonly storage: RecentStorage;
  #canvasLookup: () => CanvasApi | null = () => null;
  #toastTimer: ReturnType<typeof setTimeout> | null = null;
  readonly #autoSave = new Interval();
  #unlistenClose: (() => void) | null = null;
  // eslint-disable-next-line svelte/prefer-svelte-reactivity -- bookkeeping that nothing displays
  readonly #timers = new Set<ReturnType<typeof setTimeout>>();
  #stopped = false;
  readonly #webProcessEnded: boolean;

  constructor(deps: ControllerDeps) {
    this.host = deps.host;
    this.#win = deps.window ?? window;
    this.#doc = deps.document ?? document;
    this.storage = deps.storage === undefined ? safeLocalStorage() : deps.storage;
    this.#webProcessEnded = deps.webProcessEnded === true;
  }

  /** The canvas editor, while it exists. */
  get canvasEditor(): CanvasApi | null {
    return this.#canvasLookup();
  }
  set canvasEditor(editor: CanvasApi | null) {
    this.#canvasLookup = () => editor;
  }
  /** The view hands over a lookup, since the canvas comes into being after the project does. */
  connectCanvas(lookup: () => CanvasApi | null): void {
    this.#canvasLookup = lookup;
  }

  /** The page the canvas shows. */
  get currentPage(): ProjectPage | null {
    return this.currentProject?.pages[this.activePageIndex] ?? null;
  }

  /** Whether the autosave interval is running. */
  get autoSaveRunning(): boolean {
    return this.#autoSave.running;
  }

  // ---- start-up and tear-down ----

  start(): void {
    this.#win.addEventListener('keydown', this.handleKeyDown, true);
    this.#doc.addEventListener('visibilitychange', this.#onVisibilityChange);
    this.#win.addEventListener('focus', this.#onWindowFocus);
    this.#win.addEventListener('pointermove', this.handleMouseMove, { passive: true });
    this.#doc.body.tabIndex = -1;
    this.recentFiles = readRecentFiles(this.storage);
    const fresh = this.newProject();
    if (this.#webProcessEnded) {
      // held from the start: nothing of the fresh start may replace the copy unasked
      this.autosaveHeld = true;
      void fresh.then(() => this.offerRecovery());
    }
    this.startAutoSaveTimer();
    this.later(400, async () => {
      await focusWindowQuietly(this.host);
      this.wakePointerTracking();
    });
    this.host.onCloseRequested(this.handleCloseRequested).then(
      (unlisten) => {
        if (this.#stopped) unlisten();
        else this.#unlistenClose = unlisten;
      },
      (err: unknown) => console.warn('[Close handler] Failed to register:', err),
    );
  }

  stop(): void {
    this.#stopped = true;
    this.#win.removeEventListener('keydown', this.handleKeyDown, true);
    this.#doc.removeEventListener('visibilitychange', this.#onVisibilityChange);
    this.#win.removeEventListener('focus', this.#onWindowFocus);
    this.#win.removeEventListener('pointermove', this.handleMouseMove);
    this.#autoSave.stop();
    if (this.#toastTimer !== null) clearTimeout(this.#toastTimer);
    for (const t of this.#timers) clearTimeout(t);
    this.#timers.clear();
    this.#unlistenClose?.();
    this.#unlistenClose = null;
  }

  #onVisibilityChange = (): void => {
    if (this.#doc.visibilityState === 'visible') this.later(100, () => this.wakePointerTracking());
  };

  #onWindowFocus = (): void => {
    this.later(100, () => this.wakePointerTracking());
  };

  /** A timeout that tear-down cancels. */
  later(ms: number, run: () => unknown): void {
    const t = setTimeout(() => {
      this.#timers.delete(t);
      void run();
    }, ms);
    this.#timers.add(t);
  }

  // ---- shared helpers of every flow ----

  showToast(text: string): void {
    this.toastMessage = text;
    this.toastVisible = true;
    if (this.#toastTimer !== null) clearTimeout(this.#toastTimer);
    this.#toastTimer = setTimeout(() => {
      this.#toastTimer = null;
      this.toastVisible = false;
    }, TOAST_MS);
  }

  markDirty(): void {
    this.hasUnsavedChanges = true;
  }

  markSaved(): void {
    this.hasUnsavedChanges = false;
    this.canvasEditor?.markHistorySaved();
  }

  askAndRefocus(message: string, options: AskOptions): Promise<boolean> {
    return askAndRefocus(this, message, options);
  }
  refocusAfterDialog(): Promise<void> {
    return refocusAfterDialog(this);
  }
  wakePointerTracking(): void {
    wakePointerTracking(this.#doc);
  }

  /** The element that has the keyboard focus, for the typing test of the keys. */
  focusedElement(): FocusedElement | null {
    return this.#doc.activeElement as HTMLElement | null;
  }

  /** Resolves once the view shows the current state. */
  viewUpdated(): Promise<void> {
    return tick();
  }

  // ---- pages ----

  takeSnapshot = (): void => takeSnapshot(this);
  showOnCanvas = (page: ProjectPage): void => showOnCanvas(this, page);
  switchPage = (index: number): void => switchPage(this, index);
  appendPage = (): void => appendPage(this);
  removePage = (index: number): Promise<void> => removePage(this, index);
  duplicatePage = (index: number): void => duplicatePage(this, index);
  handleRemoveBackground = (): Promise<void> => removeBackground(this);

  // ---- canvas events ----

  handleShapeSelect = (shape: Shape | null): void => {
    this.selectedShape = shape;
    this.showPropertiesPanel = false;
  };

  handleShapeProperties = (shape: Shape): void => {
    this.selectedShape = shape;
    this.showPropertiesPanel = true;
  };

  handleShapeUpdate = (shape: Shape): void => {
    const page = this.currentPage;
    if (!page) return;
    const { shapes, merged } = mergeShape(page.shapes, shape);
    page.shapes = shapes;
    if (this.selectedShape?.id === shape.id) this.selectedShape = merged;
    touchProject(this);
    this.markDirty();
  };

  handleShapesChange = (shapes: Shape[]): void => {
    const page = this.currentPage;
    if (!page) return;
    page.shapes = shapes;
    // a transform on an uncalibrated page reaches us only here: the readout follows it
    const selected = this.selectedShape;
    if (selected) this.selectedShape = shapes.find((s) => s.id === selected.id) ?? selected;
    touchProject(this);
  };

  handleShapesReordered = (detail: { order: string[] }): void => {
    const page = this.currentPage;
    if (!page) return;
    console.log('[App] handleShapesReordered:', detail.order);
    page.shapes = shapesInOrder(page.shapes, detail.order);
    touchProject(this);
    this.markDirty();
    console.log('[App] Shapes reordered and saved to project');
  };

  handleToolChange = (tool: ToolId): void => {
    this.currentTool = tool;
  };

  handleMouseCoords = (coords: { x: number; y: number }): void => {
    this.mouseX = coords.x;
    this.mouseY = coords.y;
  };

  handleZoomChange = (zoom: number): void => {
    this.zoomLevel = zoom;
  };

  handlePageLoaded = (): void => {
    this.isLoading = false;
  };

  /**
   * The canvas measures a page that it remapped to another canvas size with a
   * scaled factor and hands it over, so the page stores the factor its
   * remapped positions need. A load is no edit: the unsaved mark stays.
   */
  handleCalibrationChange = (calibration: Calibration): void => {
    const page = this.currentPage;
    if (!page) return;
    page.calibration = calibration;
    touchProject(this);
  };

  handleImageLoaded = (): void => {
    this.wakePointerTracking();
    this.later(200, () => this.wakePointerTracking());
  };

  // ---- side panels ----

  handleMouseMove = (event: { clientX: number }): void => {
    const body = this.#doc.body;
    if (body.style.pointerEvents) body.style.pointerEvents = '';
    const next = panelsAfterMove(
      { left: this.leftPanelOpen, right: this.rightPanelOpen },
      event.clientX,
      this.#win.innerWidth,
    );
    if (next.left !== this.leftPanelOpen) this.leftPanelOpen = next.left;
    if (next.right !== this.rightPanelOpen) this.rightPanelOpen = next.right;
  };

  // ---- layer panel ----

  layerSelect = (id: string): void => this.canvasEditor?.selectShape(id);
  layerToggleVisibility = (id: string): void => this.canvasEditor?.toggleShapeVisibility(id);
  layerToggleLock = (id: string): void => this.canvasEditor?.toggleShapeLock(id);
  layerReorder = (ids: string[]): void => this.canvasEditor?.reorderShapes(ids);
  layerDelete = (id: string): void => {
    this.canvasEditor?.deleteShape(id);
    if (this.selectedShape?.id === id) this.selectedShape = null;
    this.markDirty();
  };

  // ---- properties panel ----

  propertiesUpdate = (changes: Partial<Shape>): void => {
    const selected = this.selectedShape;
    if (!selected) return;
    this.canvasEditor?.updateShape(selected.id, changes);
    this.handleShapeUpdate({ ...selected, ...changes } as Shape);
  };
  propertiesResize = (request: ResizeRequest): void => this.canvasEditor?.resizeShape(request);
  propertiesClose = (): void => {
    this.showPropertiesPanel = false;
  };

  // ---- dialogs' close events ----

  closePrintModal = (): void => withPart(exportFlows, (flows) => flows.closePrintDialog(this));

  closeCalibrationModal = (): void => closeCalibrationDialog(this);

  showHelp = (): void => {
    this.helpOpen = true;
  };
  closeHelp = (): void => {
    this.helpOpen = false;
  };
  closeCommandPalette = (): void => {
    this.commandPaletteOpen = false;
  };
  setCommandInput = (text: string): void => {
    this.commandInput = text;
  };
  setCommandInputEl = (el: HTMLInputElement | null): void => {
    this.commandInputEl = el;
    // the palette's box is loaded on first use and may arrive after the focus its opening asked for
    if (el && this.commandPaletteOpen) this.later(PALETTE_FOCUS_MS, () => this.commandInputEl?.focus());
  };

  // ---- undo and redo bridge to the unsaved mark ----

  performUndo = (): void => performUndo(this);
  performRedo = (): void => performRedo(this);

  // ---- file operations, autosave and close guard ----

  newProject = (): Promise<void> => newProject(this);
  openProject = (): Promise<void> => openProject(this);
  openRecentProject = (path: string): Promise<void> => openRecentProject(this, path);
  saveProject = (): Promise<void> => saveProject(this);
  saveProjectAs = (): Promise<void> => saveProjectAs(this);
  writeProject = (path: string): Promise<void> => writeProject(this, path);
  shareProjectFile = (): Promise<void> => shareProjectFile(this);
  addRecentFile = (path: string, name: string): void => addRecentFile(this, path, name);
  startAutoSaveTimer = (): void => startAutoSaveTimer(this, this.#autoSave);
  writeAutosave = (): Promise<void> => writeAutosave(this);
  openAutosaveCopy = (path: string): Promise<void> => openAutosaveCopy(this, path);
  offerRecovery = (): Promise<void> => offerRecovery(this);
  handleCloseRequested = (request: CloseRequest): Promise<void> => handleCloseRequested(this, request);

  // ---- import ----

  // one of the file operations: while it runs (its busy layer stops only the
  // pointer) the file keys and buttons are refused, and it is refused while one of them runs
  importFile = (): Promise<void> =>
    exclusive(this, 'importFile', async () => (await importFlow()).importFile(this)).then(() => undefined);

  // ---- print and exports ----

  // (loaded on first use: see lazy.ts)
  openPrintDialog = async (): Promise<void> => (await exportFlows()).openPrintDialog(this);
  startDefineArea = (): void => withPart(exportFlows, (flows) => flows.startDefineArea(this));
  handlePrintExecute = async (request: PrintRequest): Promise<void> =>
    (await exportFlows()).handlePrintExecute(this, request);
  quickExportPDF = async (): Promise<void> => (await exportFlows()).quickExportPDF(this);
  quickExportPNG = async (): Promise<void> => (await exportFlows()).quickExportPNG(this);
  quickExportCSV = async (): Promise<void> => (await exportFlows()).quickExportCSV(this);
  quickExportRegion = async (): Promise<void> => (await exportFlows()).quickExportRegion(this);

  // ---- keyboard and command palette ----

  handleKeyDown = (event: KeyboardEvent): void => handleKeyDown(this, event);
  runCommand = (text: string): void => runCommand(this, text);
  clearShapes = (): Promise<void> => clearShapes(this);

  // ---- calibration flow ----

  startCalibration = (): void => startCalibration(this);
  cancelCalibration = (): void => cancelCalibration(this);
  applyCalibration = (calibration: Calibration): void => {
    applyCalibration(this, calibration);
    // the page record took the calibration where it stands
    touchProject(this);
  };
  handleCalibrationPoint = (detail: CalibrationPointDetail): void => handleCalibrationPoint(this, detail);
  handleCalibrationComplete = (detail: CalibrationCompleteDetail): void => handleCalibrationComplete(this, detail);
}
