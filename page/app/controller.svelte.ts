// The application controller: the open project, the page the canvas shows, the
// selection, every flag that shows a panel or a dialog, and every handler that
// the root view wires to its children. The view (App.svelte) only lays things
// out and forwards events here, so these rules can be driven without clicking.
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
import { panelsAfterMove } from './edges';
import {
  blankPage,
  defaultProject,
  indexAfterRemoval,
  mergeShape,
  pageIdAt,
  pagesWithCopy,
  shapesInOrder,
} from './pages';

export { EDGE_ZONE, LEFT_PANEL_W, RIGHT_PANEL_W } from './edges';

export const TOAST_MS = 2000;
/** Loading a page resets the canvas's view without a zoom report; read it back this much later. */
export const ZOOM_READBACK_MS = 250;
export const AUTOSAVE_DEFAULT_S = 300;
export const RECENT_FILES_KEY = 'kestrovane_recent';

/** The canvas methods the controller calls (the canvas editor class has them all). */
export interface CanvasApi {
  getZoomLevel(): number;
  undo(): boolean;
  redo(): boolean;
  markHistorySaved(): void;
  isAtSavedState(): boolean;
  selectShape(id: string): void;
  deleteShape(id: string): void;
  clearAllShapes(): void;
  updateShape(id: string, changes: Partial<Shape>): void;
  resizeShape(request: ResizeRequest): void;
  toggleShapeVisibility(id: string): void;
  toggleShapeLock(id: string): void;
  reorderShapes(ids: string[]): void;
  clearBackground(): void;
  getCanvasWidth(): number;
  getCanvasHeight(): number;
  loadPage(page: ProjectPage): void;
  getAllShapes(): Shape[];
  startCalibrationMode(): void;
  cancelCalibrationMode(): void;
  setCalibration(calibration: Calibration): void;
}

export type DialogKind = 'warning' | 'info';

/** The host services the controller itself uses (the yes/no question, focus, close request). */
export interface ControllerHost {
  ask(message: string, options: { title: string; kind: DialogKind }): Promise<unknown>;
  focusWindow(): Promise<unknown>;
  /** Registers the close guard; resolves to the function that removes it. */
  onCloseRequested(handler: (request: CloseRequest) => unknown): Promise<() => void>;
}

/** What the host hands the close guard: it may stop the window from closing. */
export interface CloseRequest {
  preventDefault(): void;
}

export interface ControllerDeps {
  host: ControllerHost;
  window?: Window;
  document?: Document;
  /** Where the recent-file list lives; null when storage cannot be reached. */
  storage?: Pick<Storage, 'getItem' | 'setItem'> | null;
}

export interface AskOptions {
  title: string;
  type: DialogKind;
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
  toastTimer: ReturnType<typeof setTimeout> | null = null;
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
  autoSaveTimer: ReturnType<typeof setInterval> | null = null;
  unlistenClose: (() => void) | null = null;
  closeConfirmed = false;

  readonly host: ControllerHost;
  private readonly win: Window;
  private readonly doc: Document;
  private readonly storage: Pick<Storage, 'getItem' | 'setItem'> | null;
  private canvasLookup: () => CanvasApi | null = () => null;
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private stopped = false;

  constructor(deps: ControllerDeps) {
    this.host = deps.host;
    this.win = deps.window ?? window;
    this.doc = deps.document ?? document;
    this.storage = deps.storage === undefined ? safeLocalStorage() : deps.storage;
  }

  /** The canvas editor, while it exists. */
  get canvasEditor(): CanvasApi | null {
    return this.canvasLookup();
  }
  set canvasEditor(editor: CanvasApi | null) {
    this.canvasLookup = () => editor;
  }
  /** The view hands over a lookup, since the canvas comes into being after the project does. */
  connectCanvas(lookup: () => CanvasApi | null): void {
    this.canvasLookup = lookup;
  }

  /** The page the canvas shows. */
  get currentPage(): ProjectPage | null {
    return this.currentProject?.pages[this.activePageIndex] ?? null;
  }

  // ---- start-up and tear-down ----

  start(): void {
    this.win.addEventListener('keydown', this.handleKeyDown, true);
    this.doc.addEventListener('visibilitychange', this._onVisibilityChange);
    this.win.addEventListener('focus', this._onWindowFocus);
    this.win.addEventListener('pointermove', this.handleMouseMove, { passive: true });
    this.doc.body.tabIndex = -1;
    this.recentFiles = this._getRecentFiles();
    void this.newProject();
    this.startAutoSaveTimer();
    this.later(400, async () => {
      await this.focusWindowQuietly();
      this.wakePointerTracking();
    });
    this.host.onCloseRequested(this.handleCloseRequested).then(
      (unlisten) => {
        if (this.stopped) unlisten();
        else this.unlistenClose = unlisten;
      },
      (err: unknown) => console.warn('[Close handler] Failed to register:', err),
    );
  }

  stop(): void {
    this.stopped = true;
    this.win.removeEventListener('keydown', this.handleKeyDown, true);
    this.doc.removeEventListener('visibilitychange', this._onVisibilityChange);
    this.win.removeEventListener('focus', this._onWindowFocus);
    this.win.removeEventListener('pointermove', this.handleMouseMove);
    if (this.autoSaveTimer !== null) clearInterval(this.autoSaveTimer);
    this.autoSaveTimer = null;
    if (this.toastTimer !== null) clearTimeout(this.toastTimer);
    for (const t of this.timers) clearTimeout(t);
    this.timers.clear();
    this.unlistenClose?.();
    this.unlistenClose = null;
  }

  _onVisibilityChange = (): void => {
    if (this.doc.visibilityState === 'visible') this.later(100, () => this.wakePointerTracking());
  };

  _onWindowFocus = (): void => {
    this.later(100, () => this.wakePointerTracking());
  };

  /** A timeout that tear-down cancels. */
  private later(ms: number, run: () => unknown): void {
    const t = setTimeout(() => {
      this.timers.delete(t);
      void run();
    }, ms);
    this.timers.add(t);
  }

  // ---- shared helpers of every flow ----

  showToast(text: string): void {
    this.toastMessage = text;
    this.toastVisible = true;
    if (this.toastTimer !== null) clearTimeout(this.toastTimer);
    this.toastTimer = setTimeout(() => {
      this.toastTimer = null;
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

  /**
   * A yes/no question followed by the focus recovery; true only for Yes. A
   * failing question is passed on, without the focus recovery.
   */
  async askAndRefocus(message: string, options: AskOptions): Promise<boolean> {
    const answer = await this.host.ask(message, { title: options.title, kind: options.type });
    await this.refocusAfterDialog();
    return answer === true;
  }

  /** Native dialogs leave the web view without focus and its pointer tracking asleep. */
  async refocusAfterDialog(): Promise<void> {
    await this.focusWindowQuietly();
    this.wakePointerTracking();
    this.later(150, () => this.wakePointerTracking());
    this.later(500, () => this.wakePointerTracking());
  }

  /**
   * Nudges the web view back into tracking the pointer: a momentary full-window
   * layer forces a layout and hit-test refresh, and the body takes the focus.
   */
  wakePointerTracking(): void {
    try {
      const body = this.doc.body;
      if (body.style.pointerEvents) body.style.pointerEvents = '';
      const layer = this.doc.createElement('div');
      layer.style.position = 'fixed';
      layer.style.inset = '0';
      layer.style.zIndex = '2147483647';
      body.appendChild(layer);
      void layer.offsetWidth;
      layer.remove();
      body.focus();
    } catch {
      // only a nudge; nothing depends on it
    }
  }

  private async focusWindowQuietly(): Promise<void> {
    try {
      await this.host.focusWindow();
    } catch {
      // the window keeps whatever focus it has
    }
  }

  /** Publishes a change made to a page record where it stands. */
  private touchProject(): void {
    if (this.currentProject) this.currentProject = { ...this.currentProject, pages: [...this.currentProject.pages] };
  }

  /**
   * Takes the current page's shapes and canvas size back from the canvas into
   * the project, before the page is left or written. Without a canvas nothing is taken.
   */
  takeSnapshot(): void {
    const canvas = this.canvasEditor;
    const page = this.currentPage;
    if (!canvas || !page) return;
    page.shapes = canvas.getAllShapes();
    const w = canvas.getCanvasWidth();
    const h = canvas.getCanvasHeight();
    if (w) page.savedCanvasWidth = w;
    else delete page.savedCanvasWidth;
    if (h) page.savedCanvasHeight = h;
    else delete page.savedCanvasHeight;
    this.touchProject();
  }

  /** Loads `page` into the canvas; the load resets the view, whose zoom is read back a little later. */
  private showOnCanvas(page: ProjectPage): void {
    this.canvasEditor?.loadPage(page);
    this.later(ZOOM_READBACK_MS, () => {
      this.zoomLevel = this.canvasEditor?.getZoomLevel() ?? 100;
    });
  }

  // ---- pages ----

  switchPage = (index: number): void => {
    const project = this.currentProject;
    if (!project || index === this.activePageIndex) return;
    const page = project.pages[index];
    if (!page) return;
    this.takeSnapshot();
    this.activePageIndex = index;
    this.selectedShape = null;
    this.showPropertiesPanel = false;
    this.showOnCanvas(page);
  };

  appendPage = (): void => {
    const project = this.currentProject;
    if (!project) return;
    this.takeSnapshot();
    const now = this.currentProject ?? project;
    const page = blankPage(pageIdAt(Date.now()), `Page ${now.pages.length + 1}`);
    this.currentProject = { ...now, pages: [...now.pages, page] };
    this.switchPage(this.currentProject.pages.length - 1);
    this.markDirty();
    this.showToast('New page added');
  };

  removePage = async (index: number): Promise<void> => {
    const project = this.currentProject;
    if (!project || project.pages.length <= 1) {
      this.showToast('Cannot delete the only page');
      return;
    }
    const target = project.pages[index];
    if (!target) return;
    const yes = await this.askOrNo(`Delete "${target.name}"? This cannot be undone.`, {
      title: 'Delete Page',
      type: 'warning',
    });
    if (!yes) return;
    // the question took a while: work on the project as it is now
    this.takeSnapshot();
    const now = this.currentProject;
    if (!now || now.pages.length <= 1 || !now.pages[index]) return;
    const pages = now.pages.filter((_, i) => i !== index);
    this.activePageIndex = indexAfterRemoval(index, this.activePageIndex, pages.length);
    this.currentProject = { ...now, pages };
    this.showOnCanvas(pages[this.activePageIndex]);
    this.markDirty();
    this.showToast('Page deleted');
  };

  duplicatePage = (index: number): void => {
    const project = this.currentProject;
    if (!project || !project.pages[index]) return;
    this.takeSnapshot();
    const now = this.currentProject ?? project;
    const source = now.pages[index];
    this.currentProject = { ...now, pages: pagesWithCopy(now.pages, index, pageIdAt(Date.now())) };
    if (index < this.activePageIndex) this.activePageIndex += 1;
    this.markDirty();
    this.showToast(`Duplicated "${source.name}"`);
  };

  handleRemoveBackground = async (): Promise<void> => {
    if (!this.currentProject) return;
    const yes = await this.askOrNo('Remove background image and all shapes on this page?', {
      title: 'Remove Background',
      type: 'warning',
    });
    if (!yes) return;
    const page = this.currentPage;
    if (!page) return;
    page.imageData = null;
    delete page.savedCanvasWidth;
    delete page.savedCanvasHeight;
    page.shapes = [];
    page.calibration = null;
    this.touchProject();
    this.canvasEditor?.clearAllShapes();
    this.canvasEditor?.clearBackground();
    this.selectedShape = null;
    this.showPropertiesPanel = false;
    this.markDirty();
    this.showToast('Background and shapes removed');
  };

  /** The question of a page operation; a failing question counts as No and changes nothing. */
  private async askOrNo(message: string, options: AskOptions): Promise<boolean> {
    try {
      return await this.askAndRefocus(message, options);
    } catch (err) {
      console.warn('[App] Question failed:', err);
      return false;
    }
  }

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
    this.touchProject();
    this.markDirty();
  };

  handleShapesChange = (shapes: Shape[]): void => {
    const page = this.currentPage;
    if (!page) return;
    page.shapes = shapes;
    this.touchProject();
  };

  handleShapesReordered = (detail: { order: string[] }): void => {
    const page = this.currentPage;
    if (!page) return;
    console.log('[App] handleShapesReordered:', detail.order);
    page.shapes = shapesInOrder(page.shapes, detail.order);
    this.touchProject();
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
    this.touchProject();
  };

  handleImageLoaded = (): void => {
    this.wakePointerTracking();
    this.later(200, () => this.wakePointerTracking());
  };

  // ---- side panels ----

  handleMouseMove = (event: { clientX: number }): void => {
    const body = this.doc.body;
    if (body.style.pointerEvents) body.style.pointerEvents = '';
    const next = panelsAfterMove(
      { left: this.leftPanelOpen, right: this.rightPanelOpen },
      event.clientX,
      this.win.innerWidth,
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

  closePrintModal = (): void => {
    this.printModalOpen = false;
    this.printPreviews = { page: null, area: null };
  };

  closeCalibrationModal = (): void => closeCalibrationDialog(this);

  showHelp = (): void => {
    this.helpOpen = true;
  };

  // ---- undo and redo bridge to the unsaved mark ----

  performUndo = (): void => this.historyStep((c) => c.undo(), 'Undo');
  performRedo = (): void => this.historyStep((c) => c.redo(), 'Redo');

  /** An undo or redo that moved lands either on the saved step or away from it. */
  private historyStep(step: (canvas: CanvasApi) => boolean, message: string): void {
    const canvas = this.canvasEditor;
    if (!canvas || !step(canvas)) return;
    this.showToast(message);
    if (canvas.isAtSavedState()) this.markSaved();
    else this.markDirty();
  }

  // ---- new project ----

  newProject = async (): Promise<void> => {
    if (this.hasUnsavedChanges) {
      let yes: boolean;
      try {
        yes = await this.askAndRefocus('You have unsaved changes. Save before creating a new project?', {
          title: 'Unsaved Changes',
          type: 'warning',
        });
      } catch (err) {
        // without an answer the unsaved work is kept
        console.warn('[App] Question failed:', err);
        return;
      }
      if (yes) await this.saveProject();
    }
    this.currentFilePath = null;
    this.activePageIndex = 0;
    this.currentProject = defaultProject();
    this.selectedShape = null;
    this.showPropertiesPanel = false;
    // the canvas exists once the view shows the project
    await tick();
    this.showOnCanvas(this.currentProject.pages[0]);
    this.markSaved();
    this.showToast('New project created');
  };

  // ---- recent files and autosave timer ----

  /** The stored recent-file list; anything unreadable gives an empty list. */
  _getRecentFiles(): RecentFile[] {
    try {
      const text = this.storage?.getItem(RECENT_FILES_KEY);
      if (!text) return [];
      return recentEntries(JSON.parse(text));
    } catch {
      return [];
    }
  }

  startAutoSaveTimer(): void {
    if (this.autoSaveTimer !== null) clearInterval(this.autoSaveTimer);
    const seconds = this.currentProject?.settings?.autoSaveInterval || AUTOSAVE_DEFAULT_S;
    this.autoSaveTimer = setInterval(() => {
      const project = this.currentProject;
      if (project && project.settings?.autoSave === true && this.hasUnsavedChanges) void this.writeAutosave();
    }, seconds * 1000);
  }

  // ---- flows that later work fills in ----
  // Each is wired to its trigger already; until it is built it logs and shows nothing.

  private notYet(name: string): void {
    console.info(`[App] ${name}: not available yet`);
  }

  handleKeyDown = (_event: KeyboardEvent): void => {
    // the key table comes with the keyboard work; no key is handled yet
  };
  runCommand = (_text: string): void => this.notYet('runCommand');
  clearShapes = async (): Promise<void> => this.notYet('clearShapes');

  openProject = async (): Promise<void> => this.notYet('openProject');
  openRecentProject = async (_path: string): Promise<void> => this.notYet('openRecentProject');
  saveProject = async (): Promise<void> => this.notYet('saveProject');
  saveProjectAs = async (): Promise<void> => this.notYet('saveProjectAs');
  writeProject = async (_path: string): Promise<void> => this.notYet('writeProject');
  shareProjectFile = async (): Promise<void> => this.notYet('shareProjectFile');
  addRecentFile = (_path: string, _name: string): void => this.notYet('addRecentFile');
  writeAutosave = async (): Promise<void> => this.notYet('writeAutosave');
  /** The close guard; until it is built the window closes as asked. */
  handleCloseRequested = (_request: CloseRequest): void => {};
  importFile = async (): Promise<void> => this.notYet('importFile');

  openPrintDialog = async (): Promise<void> => this.notYet('openPrintDialog');
  startDefineArea = (): void => this.notYet('startDefineArea');
  handlePrintExecute = async (_request: PrintRequest): Promise<void> => this.notYet('handlePrintExecute');
  quickExportPDF = async (): Promise<void> => this.notYet('quickExportPDF');
  quickExportPNG = async (): Promise<void> => this.notYet('quickExportPNG');
  quickExportCSV = async (): Promise<void> => this.notYet('quickExportCSV');
  quickExportRegion = async (): Promise<void> => this.notYet('quickExportRegion');

  // ---- calibration flow ----

  startCalibration = (): void => startCalibration(this);
  cancelCalibration = (): void => cancelCalibration(this);
  applyCalibration = (calibration: Calibration): void => {
    applyCalibration(this, calibration);
    // the page record took the calibration where it stands
    this.touchProject();
  };
  handleCalibrationPoint = (detail: CalibrationPointDetail): void => handleCalibrationPoint(this, detail);
  handleCalibrationComplete = (detail: CalibrationCompleteDetail): void => handleCalibrationComplete(this, detail);
}

/** Most entries the recent-file list holds. */
export const RECENT_FILES_MAX = 5;

/**
 * The entries of a stored recent-file list that the File menu can show: records
 * with a text path, the first one of each path, at most five. Anything else in
 * storage (an older or damaged value) is left out rather than breaking the menu.
 */
export function recentEntries(list: unknown): RecentFile[] {
  if (!Array.isArray(list)) return [];
  const seen = new Set<string>();
  const kept: RecentFile[] = [];
  for (const entry of list as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const path = (entry as { path?: unknown }).path;
    if (typeof path !== 'string' || seen.has(path)) continue;
    seen.add(path);
    kept.push(entry as RecentFile);
  }
  return kept.slice(0, RECENT_FILES_MAX);
}

function safeLocalStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}
