// The measurement canvas: a fabric surface over one page's background picture,
// holding one drawing per shape record. The controller drives it through the
// three inputs (tool, page at mount, calibration), the exported methods below
// (in their fixed order) and listens to the events of `CanvasEditorEvents`.
// Tools, snapping and navigation live in tools/, snapping.ts and navigation.ts;
// calibration picking in calibration.ts; exports and the area drag in export.ts;
// history, clipboard and page loading in history.ts, clipboard.ts, loading.ts.
import { Canvas, type FabricObject } from 'fabric';
import {
  CANVAS_BACKGROUND,
  DEFAULT_FILL,
  DEFAULT_STROKE,
  DEFAULT_UNIT,
  generateId,
  geometryDiffCount,
  type Calibration,
  type CanvasPoint,
  type ExportImage,
  type PixelRect,
  type ProjectPage,
  type ResizeRequest,
  type SelfCheckResult,
  type Shape,
  type ShapeType,
  type ToolId,
} from '../model';
import { History, jsonCopy } from './history';
import {
  addShapeObjects,
  clearAllShapes,
  deleteShape,
  duplicateShape,
  removeObjects,
  reorderShapes,
  resizeShape,
  selectShape,
  toggleShapeLock,
  toggleShapeVisibility,
  updateShape,
} from './commands';
import { syncShapeFromObject } from './derive';
import { copySelection, pasteShape, type ClipboardEntry } from './clipboard';
import { clearBackground, loadImage, loadPage } from './loading';
import {
  dataOf,
  highlight,
  readObjectGeometry,
  scaleOf,
  shapeOf,
  transformLocalPoint,
  unhighlight,
} from './shapeObjects';
import { setupCanvasEvents } from './tools/events';
import { cancelDrawing } from './tools/drawing';
import { finishPolygon, undoLastPolygonPoint } from './tools/polygon';
import { resetView, zoomToFit, zoomToLevel } from './navigation';
import { cancelCalibrationMode, setCalibration, startCalibrationMode } from './calibration';
import {
  cancelAreaSelection,
  deselectAll,
  exportBounds,
  exportPNG,
  exportRegion,
  exportShapeRegion,
  getExportData,
  getSelectionBoundsPx,
  hasActiveSelection,
  startAreaSelection,
} from './export';

/** One callback per event, one payload each. */
export interface CanvasEditorEvents {
  shapeSelect: (shape: Shape | null) => void;
  shapeProperties: (shape: Shape) => void;
  shapeUpdate: (shape: Shape) => void;
  shapeCreate: (shape: Shape) => void;
  shapesChange: (shapes: Shape[]) => void;
  shapesReordered: (detail: { order: string[] }) => void;
  calibrationPoint: (detail: { point: 'A'; coords: CanvasPoint }) => void;
  calibrationComplete: (detail: { pointA: CanvasPoint; pointB: CanvasPoint; pixelDistance: number }) => void;
  toolChange: (tool: ToolId) => void;
  mouseCoords: (coords: CanvasPoint) => void;
  zoomChange: (percent: number) => void;
  pageLoaded: (detail: void) => void;
  imageLoaded: (detail: void) => void;
  /**
   * The calibration the canvas measures with after a page was remapped to
   * another canvas size (its factor scaled by the remap ratio). The page is to
   * store it, so that the controller's next `calibration` input and a later save
   * carry the factor that the remapped positions need.
   */
  calibrationChange: (calibration: Calibration) => void;
}

export type EventName = keyof CanvasEditorEvents;
export type EventPayload<K extends EventName> = Parameters<CanvasEditorEvents[K]>[0];

/** Area-selection state (print-area drag). */
export interface AreaSelectionState {
  callback: ((rect: PixelRect) => void) | null;
  start: CanvasPoint | null;
  rect: FabricObject | null;
  savedPick: Map<FabricObject, { selectable: boolean; evented: boolean }>;
  finish: (() => void) | null;
}

/** Rounds halves upwards (towards positive infinity). */
export function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}

export class CanvasEditor {
  // ---- surface and elements -------------------------------------------------
  /** the fabric surface; null before mount and after tear-down */
  canvas: Canvas | null = null;
  wrapper: HTMLElement | null = null;
  canvasElement: HTMLCanvasElement | null = null;

  // ---- inputs ---------------------------------------------------------------
  currentTool: ToolId | null = null;
  /** the page given at mount (read once) */
  page: ProjectPage | null = null;
  /** the calibration the canvas measures, builds and rescales with */
  calibration: Calibration | null = null;

  // ---- selection highlight --------------------------------------------------
  highlightTimers = new Set<ReturnType<typeof setTimeout>>();

  // ---- drawing tools, snapping, navigation (canvas II) ----------------------
  isDrawing = false;
  /** the tool id current at the press that began the drawing */
  drawingKind: ToolId | null = null;
  startPoint: CanvasPoint | null = null;
  /** the object being dragged out (line, rectangle, ellipse, freehand preview) */
  drawingObject: FabricObject | null = null;
  polygonPoints: CanvasPoint[] = [];
  /** preview dots and dashed edges of the pending polygon */
  polygonMarks: FabricObject[] = [];
  freehandPoints: CanvasPoint[] = [];
  shiftHeld = false;
  spaceHeld = false;
  isPanning = false;
  /** last pan point in the window's client pixels */
  lastPanPoint: { x: number; y: number } | null = null;
  zoom = 1;
  snapIndicator: FabricObject | null = null;

  // ---- calibration picking (canvas II) --------------------------------------
  calibrationMode = false;
  calibrationPointA: CanvasPoint | null = null;

  // ---- history, clipboard, page loading --------------------------------------
  history = new History();
  clipboard: ClipboardEntry | null = null;
  /** bumped by every page load, picture load and clear; a completion with an older value is dropped */
  pageToken = 0;
  pictureToken = 0;

  // ---- area selection (canvas II) --------------------------------------------
  areaSelection: AreaSelectionState | null = null;

  /** run at tear-down: listeners on the window and document, installed by any module */
  disposers: Array<() => void> = [];

  private readonly events: Partial<CanvasEditorEvents>;

  constructor(events: Partial<CanvasEditorEvents> = {}) {
    this.events = events;
  }

  /** Raises one event with its one payload. */
  emit<K extends EventName>(name: K, payload: EventPayload<K>): void {
    const handler = this.events[name] as ((p: EventPayload<K>) => void) | undefined;
    handler?.(payload);
  }

  // ---- inputs -----------------------------------------------------------------
  setCurrentTool(tool: ToolId | null): void {
    this.currentTool = tool;
  }

  /** Replaces the current calibration as it is: nothing is rescaled, no event. */
  setCalibrationInput(calibration: Calibration | null): void {
    this.calibration = calibration ? jsonCopy(calibration) : null;
  }

  // ---- mount and tear-down ------------------------------------------------------
  mount(wrapper: HTMLElement, canvasElement: HTMLCanvasElement, page: ProjectPage | null, calibration: Calibration | null): void {
    this.wrapper = wrapper;
    this.canvasElement = canvasElement;
    this.page = page;
    this.calibration = calibration ? jsonCopy(calibration) : null;
    // 1. the surface
    this.canvas = new Canvas(canvasElement, {
      backgroundColor: CANVAS_BACKGROUND,
      selection: true,
      preserveObjectStacking: true,
      perPixelTargetFind: true,
      allowTouchScrolling: false,
      stopContextMenu: true,
      fireMiddleClick: true,
      fireRightClick: true,
      // fabric's own default wrapper class is taken by the page's canvas area
      containerClass: 'canvas-surface',
    });
    // 2.
    this.resizeCanvas();
    // 3. pointer, selection, wheel and key handling
    this.setupSelectionHandling();
    this.setupCanvasEvents();
    // 4.
    if (page?.imageData) this.loadImage(page.imageData);
    // 5.
    if (page && Array.isArray(page.shapes) && page.shapes.length > 0) this.addShapeObjects(page.shapes);
    // 6.
    this.pushHistory(true);
    // 7.
    const onResize = () => this.resizeCanvas();
    window.addEventListener('resize', onResize);
    this.disposers.push(() => window.removeEventListener('resize', onResize));
  }

  destroy(): void {
    const disposers = this.disposers;
    this.disposers = [];
    for (const dispose of disposers) dispose();
    this.history.clear();
    // a pending picture load must not reach a disposed surface
    this.pageToken += 1;
    this.pictureToken += 1;
    const canvas = this.canvas;
    this.canvas = null;
    if (canvas) void canvas.dispose();
    this.drawingObject = null;
    this.snapIndicator = null;
    for (const t of this.highlightTimers) clearTimeout(t);
    this.highlightTimers.clear();
  }

  /** Selection made, changed or cleared, and a finished user transform. */
  private setupSelectionHandling(): void {
    const canvas = this.canvas!;
    canvas.on('selection:created', (e) => this.highlightSelection(e.selected?.[0]));
    canvas.on('selection:updated', (e) => this.highlightSelection(e.selected?.[0]));
    canvas.on('selection:cleared', () => {
      this.emit('shapeSelect', null);
      this.unhighlightAll();
      this.canvas?.requestRenderAll();
    });
    canvas.on('object:modified', (e) => {
      const target = e.target;
      if (!target || !dataOf(target)) return;
      this.syncShapeFromObject(target);
      this.pushHistory();
    });
  }

  /** Pointer, wheel, context-menu and key handling. */
  setupCanvasEvents(): void {
    setupCanvasEvents(this);
  }

  // ---- shape drawings ---------------------------------------------------------
  /** Shape drawings in stacking order, bottom first (markers and unrecorded objects left out). */
  shapeObjects(): FabricObject[] {
    return this.canvas ? this.canvas.getObjects().filter((o) => shapeOf(o) !== undefined) : [];
  }

  /** The first shape drawing in stacking order whose record has this id. */
  findShapeObject(id: string): FabricObject | undefined {
    return this.shapeObjects().find((o) => shapeOf(o)!.id === id);
  }

  /** Pixels per unit of the current calibration (1 without one). */
  scale(): number {
    return scaleOf(this.calibration);
  }

  addShapeObjects(shapes: readonly Shape[]): void {
    addShapeObjects(this, shapes);
  }

  createShapeRecord<T extends Shape>(type: ShapeType, fields: Partial<T>): T {
    const now = Date.now();
    return {
      id: generateId(),
      type,
      label: '',
      fillColor: DEFAULT_FILL,
      strokeColor: DEFAULT_STROKE,
      strokeWidth: 2,
      opacity: 1,
      visible: true,
      locked: false,
      unit: this.calibration?.unit ?? DEFAULT_UNIT,
      createdAt: now,
      updatedAt: now,
      ...fields,
    } as T;
  }

  transformLocalPoint(obj: FabricObject, x: number, y: number): CanvasPoint {
    return transformLocalPoint(obj, x, y);
  }

  readObjectGeometry(shape: Shape, obj: FabricObject) {
    return readObjectGeometry(shape, obj);
  }

  syncShapeFromObject(obj: FabricObject): void {
    syncShapeFromObject(this, obj);
  }

  highlightSelection(obj: FabricObject | undefined): void {
    if (!obj || !shapeOf(obj)) return;
    this.unhighlightAll();
    highlight(obj);
    this.emit('shapeSelect', this.eventRecord(obj));
    this.canvas?.requestRenderAll();
  }

  unhighlightAll(): void {
    for (const o of this.shapeObjects()) unhighlight(o);
  }

  /** The record an event carries: a copy of the drawing's own record. */
  eventRecord(obj: FabricObject): Shape {
    return jsonCopy(shapeOf(obj)!);
  }

  // ---- history (inner) ----------------------------------------------------------
  pushHistory(markSaved = false): void {
    if (!this.canvas) return;
    const shapes = this.getAllShapes();
    this.history.push(shapes, markSaved);
    if (!markSaved) this.emit('shapesChange', shapes);
  }

  /** Rebuilds every shape drawing from `shapes` (calibration marks stay, the snap ring goes). */
  applySnapshot(shapes: Shape[]): void {
    const canvas = this.canvas;
    if (!canvas) return;
    removeObjects(this, canvas.getObjects().filter((o) => shapeOf(o) || o === this.snapIndicator));
    this.addShapeObjects(shapes);
    canvas.requestRenderAll();
    this.emit('shapesChange', shapes);
  }

  // ===== exported methods, in their fixed order ===================================

  /* 1 */ resizeCanvas(): void {
    if (!this.canvas || !this.wrapper) return;
    this.canvas.setDimensions({ width: this.wrapper.clientWidth, height: this.wrapper.clientHeight });
    this.canvas.requestRenderAll();
  }

  /* 2 */ getZoomLevel(): number {
    return roundHalfUp(this.zoom * 100);
  }

  /* 3 */ normalizeAllShapeData(): number {
    let count = 0;
    for (const o of this.shapeObjects()) {
      const shape = shapeOf(o)!;
      const live = readObjectGeometry(shape, o);
      if (geometryDiffCount(shape, live) > 0) {
        Object.assign(shape, live, { updatedAt: Date.now() });
        count += 1;
      }
    }
    return count;
  }

  /* 4 */ runGeometrySelfCheck(): SelfCheckResult {
    const details: string[] = [];
    let checked = 0;
    for (const o of this.shapeObjects()) {
      const shape = shapeOf(o)!;
      checked += 1;
      if (geometryDiffCount(shape, readObjectGeometry(shape, o)) > 0) details.push(`${shape.type}:${shape.id}`);
    }
    return { ok: details.length === 0, checked, mismatches: details.length, details };
  }

  /* 5 */ undo(): boolean {
    const shapes = this.history.undo();
    if (!shapes) return false;
    this.applySnapshot(shapes);
    return true;
  }

  /* 6 */ redo(): boolean {
    const shapes = this.history.redo();
    if (!shapes) return false;
    this.applySnapshot(shapes);
    return true;
  }

  /* 7 */ markHistorySaved(): void {
    this.history.markSaved();
  }

  /* 8 */ isAtSavedState(): boolean {
    return this.history.isAtSaved();
  }

  /* 9 */ finishPolygon(): void {
    finishPolygon(this);
  }

  /* 10 */ cancelDrawing(): void {
    cancelDrawing(this);
  }

  /* 11 */ undoLastPolygonPoint(): boolean {
    return undoLastPolygonPoint(this);
  }

  /* 12 */ copySelection(): boolean {
    return copySelection(this);
  }

  /* 13 */ pasteShape(onPasted?: (id: string) => void): boolean {
    return pasteShape(this, onPasted);
  }

  /* 14 */ selectShape(id: string): void {
    selectShape(this, id);
  }

  /* 15 */ deleteShape(id: string): void {
    deleteShape(this, id);
  }

  /* 16 */ clearAllShapes(): void {
    clearAllShapes(this);
  }

  /* 17 */ updateShape(id: string, changes: Partial<Shape>): void {
    updateShape(this, id, changes);
  }

  /* 18 */ resizeShape(request: ResizeRequest): void {
    resizeShape(this, request);
  }

  /* 19 */ duplicateShape(shape: Shape, onDone?: () => void): void {
    duplicateShape(this, shape, onDone);
  }

  /* 20 */ toggleShapeVisibility(id: string): void {
    toggleShapeVisibility(this, id);
  }

  /* 21 */ toggleShapeLock(id: string): void {
    toggleShapeLock(this, id);
  }

  /* 22 */ reorderShapes(ids: string[]): void {
    reorderShapes(this, ids);
  }

  /* 23 */ setCalibration(calibration: Calibration): void {
    setCalibration(this, calibration);
  }

  /* 24 */ loadImage(dataUrl: string): void {
    loadImage(this, dataUrl);
  }

  /* 25 */ loadPDFPage(dataUrl: string): void {
    loadImage(this, dataUrl);
  }

  /* 26 */ clearBackground(): void {
    clearBackground(this);
  }

  /* 27 */ clearCanvas(): void {
    const canvas = this.canvas;
    if (!canvas) return;
    // a picture or page still decoding must not land on the emptied canvas
    this.pageToken += 1;
    this.pictureToken += 1;
    removeObjects(this, canvas.getObjects().filter((o) => dataOf(o)));
    this.clipboard = null;
    canvas.backgroundImage = undefined;
    this.calibration = null;
    this.history.clear();
    this.zoom = 1;
    canvas.setViewportTransform([1, 0, 0, 1, 0, 0]);
    canvas.requestRenderAll();
  }

  /* 28 */ getCanvasWidth(): number {
    return this.canvas ? this.canvas.getWidth() : 0;
  }

  /* 29 */ getCanvasHeight(): number {
    return this.canvas ? this.canvas.getHeight() : 0;
  }

  /* 30 */ loadPage(page: ProjectPage): void {
    loadPage(this, page);
  }

  /* 31 */ exportPNG(): string {
    return exportPNG(this);
  }

  /* 32 */ getExportData(multiplier = 12): ExportImage {
    return getExportData(this, multiplier);
  }

  /* 33 */ getCanvasElement(): HTMLCanvasElement | null {
    return this.canvasElement;
  }

  /* 34 */ exportShapeRegion(padding = 40, multiplier = 4): string | null {
    return exportShapeRegion(this, padding, multiplier);
  }

  /* 35 */ hasActiveSelection(): boolean {
    return hasActiveSelection(this);
  }

  /* 36 */ deselectAll(): void {
    deselectAll(this);
  }

  /* 37 */ getSelectionBoundsPx(padding = 40): PixelRect | null {
    return getSelectionBoundsPx(this, padding);
  }

  /* 38 */ exportBounds(rect: PixelRect, multiplier = 4): string | null {
    return exportBounds(this, rect, multiplier);
  }

  /* 39 */ exportRegion(mode: string, padding = 40, multiplier = 4): string | null {
    return exportRegion(this, mode, padding, multiplier);
  }

  /* 40 */ getAllShapes(): Shape[] {
    return this.shapeObjects().map((o) => {
      const shape = shapeOf(o)!;
      return { ...jsonCopy(shape), ...readObjectGeometry(shape, o) } as Shape;
    });
  }

  /* 41 */ zoomToFit(): void {
    zoomToFit(this);
  }

  /* 42 */ resetView(): void {
    resetView(this);
  }

  /* 43 */ zoomToLevel(factor: number): void {
    zoomToLevel(this, factor);
  }

  /* 44 */ startCalibrationMode(): void {
    startCalibrationMode(this);
  }

  /* 45 */ cancelCalibrationMode(): void {
    cancelCalibrationMode(this);
  }

  /* 46 */ restoreShape(shape: Shape): void {
    if (!this.canvas) return;
    this.addShapeObjects([shape]);
  }

  /* 47 */ cancelAreaSelection(): void {
    cancelAreaSelection(this);
  }

  /* 48 */ startAreaSelection(callback: (rect: PixelRect) => void): void {
    startAreaSelection(this, callback);
  }
}
