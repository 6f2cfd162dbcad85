// The measurement canvas: a fabric surface over one page's background picture,
// holding one drawing per shape record. The controller drives it through the
// three inputs (tool, page at mount, calibration), the exported methods below
// (in their fixed order) and listens to the events of `CanvasEditorEvents`.
// The state is grouped by the module that owns and alone changes it (see
// `CanvasContext`): drawing in tools/, the view in navigation.ts, the snap
// ring in snapping.ts, calibration in calibrationPicking.ts, the selection
// highlight in selection.ts, history (its steps and their application),
// clipboard and loads in history.ts, clipboard.ts and loading.ts, the area
// drag in export.ts; derive.ts brings records and drawings into agreement and
// checks that they agree. This class holds the surface and the inputs, runs
// mount and tear-down, and forwards each method to its module.
import type { FabricObject } from 'fabric';
import { MeasureSurface } from './surface';
import {
  CANVAS_BACKGROUND,
  DEFAULT_FILL,
  DEFAULT_STROKE,
  DEFAULT_UNIT,
  generateId,
  jsonCopy,
  roundHalfUp,
  type Calibration,
  type ExportImage,
  type PixelRect,
  type ProjectPage,
  type ResizeRequest,
  type SelfCheckResult,
  type Shape,
  type ShapeType,
  type ToolId,
} from '../model';
import type { CanvasContext } from './context';
import type { CanvasEditorEvents, EventName, EventPayload } from './events';
import { History, applySnapshot, pushHistory, redo, undo } from './history';
import { normalizeAllShapeData, runGeometrySelfCheck } from './derive';
import {
  addShapeObjects,
  clearAllShapes,
  deleteShape,
  duplicateShape,
  removeObjects,
  reorderShapes,
  resizeShape,
  toggleShapeLock,
  toggleShapeVisibility,
  updateShape,
} from './shapeCommands';
import { Clipboard, copySelection, pasteShape } from './clipboard';
import { LoadGuard, clearBackground, loadImage, loadPage } from './loading';
import { SelectionState, selectShape, setupSelectionHandling } from './selection';
import { dataOf, readObjectGeometry, scaleOf, shapeOf } from './shapeObjects';
import { setupCanvasEvents } from './tools/input';
import { DrawingState, cancelDrawing, forgetDrawing } from './tools/state';
import { finishPolygon, undoLastPolygonPoint } from './tools/polygon';
import { ViewState, clearView, resetView, zoomToFit, zoomToLevel } from './navigation';
import { SnapState, forgetSnapRing, setupSnapTracking } from './snapping';
import {
  CalibrationState,
  cancelCalibrationMode,
  replaceCalibration,
  setCalibration,
  startCalibrationMode,
} from './calibrationPicking';
import {
  AreaSelection,
  cancelAreaSelection,
  deselectAll,
  exportBounds,
  exportPNG,
  exportRegion,
  exportShapeRegion,
  exportBoundsStrips,
  exportViewStrips,
  getExportData,
  getSelectionBoundsPx,
  hasActiveSelection,
  startAreaSelection,
  type StripPictureSize,
  type StripSink,
} from './export';

export type { CanvasEditorEvents, EventName, EventPayload } from './events';

export class CanvasEditor implements CanvasContext {
  canvas: MeasureSurface | null = null;
  wrapper: HTMLElement | null = null;
  canvasElement: HTMLCanvasElement | null = null;

  currentTool: ToolId | null = null;
  /** the page given at mount (read once) */
  page: ProjectPage | null = null;

  readonly selection = new SelectionState();
  readonly drawing = new DrawingState();
  readonly view = new ViewState();
  readonly snap = new SnapState();
  readonly calibrationState = new CalibrationState();
  readonly history = new History();
  readonly clipboard = new Clipboard();
  readonly loads = new LoadGuard();
  readonly area = new AreaSelection();

  /** run at tear-down: listeners on the window and document, installed by any module */
  private disposers: Array<() => void> = [];

  private readonly events: Partial<CanvasEditorEvents>;

  constructor(events: Partial<CanvasEditorEvents> = {}) {
    this.events = events;
  }

  /** Raises one event with its one payload. */
  emit<K extends EventName>(name: K, payload: EventPayload<K>): void {
    const handler = this.events[name] as ((p: EventPayload<K>) => void) | undefined;
    handler?.(payload);
  }

  onDispose(dispose: () => void): void {
    this.disposers.push(dispose);
  }

  /** The calibration the canvas measures, builds and rescales with. */
  get calibration(): Calibration | null {
    return this.calibrationState.current;
  }

  // ---- inputs -----------------------------------------------------------------
  setCurrentTool(tool: ToolId | null): void {
    this.currentTool = tool;
  }

  /** Replaces the current calibration as it is: nothing is rescaled, no event. */
  setCalibrationInput(calibration: Calibration | null): void {
    replaceCalibration(this, calibration);
  }

  // ---- mount and tear-down ------------------------------------------------------
  mount(
    wrapper: HTMLElement,
    canvasElement: HTMLCanvasElement,
    page: ProjectPage | null,
    calibration: Calibration | null,
  ): void {
    this.wrapper = wrapper;
    this.canvasElement = canvasElement;
    this.page = page;
    replaceCalibration(this, calibration);
    // The shapes' layer draws in memory, not through the engine's accelerated
    // 2D canvas: here that one is GL in software, which first copies a page's
    // whole decoded picture (32 MB at 8 megapixels) into a texture, which put
    // off the first showing of an opened page by a few hundred ms; pan and zoom
    // frames and redraws cost no more in memory.
    // The context is made before fabric asks for it, so fabric gets this one.
    canvasElement.getContext('2d', { willReadFrequently: true });
    this.canvas = new MeasureSurface(canvasElement, {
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
    this.resizeCanvas();
    setupSelectionHandling(this);
    setupSnapTracking(this);
    setupCanvasEvents(this);
    if (page?.imageData) this.loadImage(page.imageData);
    if (page && Array.isArray(page.shapes) && page.shapes.length > 0) this.addShapeObjects(page.shapes);
    this.pushHistory(true);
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
    this.loads.invalidate();
    const canvas = this.canvas;
    this.canvas = null;
    if (canvas) void canvas.dispose();
    forgetDrawing(this);
    forgetSnapRing(this);
    this.selection.clearTimers();
  }

  // ---- shape drawings ---------------------------------------------------------
  shapeObjects(): FabricObject[] {
    return this.canvas ? this.canvas.getObjects().filter((o) => shapeOf(o) !== undefined) : [];
  }

  findShapeObject(id: string): FabricObject | undefined {
    return this.shapeObjects().find((o) => shapeOf(o)!.id === id);
  }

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

  eventRecord(obj: FabricObject): Shape {
    return jsonCopy(shapeOf(obj)!);
  }

  // ---- history steps ----
  pushHistory(markSaved = false): void {
    pushHistory(this, markSaved);
  }

  /** Rebuilds every shape drawing from a snapshot measured at `measuredAt` (history.ts). */
  applySnapshot(shapes: Shape[], measuredAt = this.scale()): void {
    applySnapshot(this, shapes, measuredAt);
  }

  // ===== exported methods, in their fixed order =====

  resizeCanvas(): void {
    if (!this.canvas || !this.wrapper) return;
    this.canvas.setDimensions({ width: this.wrapper.clientWidth, height: this.wrapper.clientHeight });
    this.canvas.requestRenderAll();
  }

  getZoomLevel(): number {
    return roundHalfUp(this.view.zoom * 100);
  }

  normalizeAllShapeData(): number {
    return normalizeAllShapeData(this);
  }

  runGeometrySelfCheck(): SelfCheckResult {
    return runGeometrySelfCheck(this);
  }

  undo(): boolean {
    return undo(this);
  }

  redo(): boolean {
    return redo(this);
  }

  markHistorySaved(): void {
    this.history.markSaved();
  }

  isAtSavedState(): boolean {
    return this.history.isAtSaved();
  }

  finishPolygon(): void {
    finishPolygon(this);
  }

  cancelDrawing(): void {
    cancelDrawing(this);
  }

  undoLastPolygonPoint(): boolean {
    return undoLastPolygonPoint(this);
  }

  copySelection(): boolean {
    return copySelection(this);
  }

  pasteShape(onPasted?: (id: string) => void): boolean {
    return pasteShape(this, onPasted);
  }

  selectShape(id: string): void {
    selectShape(this, id);
  }

  deleteShape(id: string): void {
    deleteShape(this, id);
  }

  clearAllShapes(): void {
    clearAllShapes(this);
  }

  updateShape(id: string, changes: Partial<Shape>): void {
    updateShape(this, id, changes);
  }

  resizeShape(request: ResizeRequest): void {
    resizeShape(this, request);
  }

  duplicateShape(shape: Shape, onDone?: () => void): void {
    duplicateShape(this, shape, onDone);
  }

  toggleShapeVisibility(id: string): void {
    toggleShapeVisibility(this, id);
  }

  toggleShapeLock(id: string): void {
    toggleShapeLock(this, id);
  }

  reorderShapes(ids: string[]): void {
    reorderShapes(this, ids);
  }

  setCalibration(calibration: Calibration): void {
    setCalibration(this, calibration);
  }

  loadImage(dataUrl: string): void {
    loadImage(this, dataUrl);
  }

  loadPDFPage(dataUrl: string): void {
    loadImage(this, dataUrl);
  }

  clearBackground(): void {
    clearBackground(this);
  }

  clearCanvas(): void {
    const canvas = this.canvas;
    if (!canvas) return;
    // a picture or page still decoding must not land on the emptied canvas
    this.loads.invalidate();
    removeObjects(
      this,
      canvas.getObjects().filter((o) => dataOf(o)),
    );
    this.clipboard.clear();
    clearBackground(this);
    replaceCalibration(this, null);
    this.history.clear();
    clearView(this);
    canvas.requestRenderAll();
  }

  getCanvasWidth(): number {
    return this.canvas ? this.canvas.getWidth() : 0;
  }

  getCanvasHeight(): number {
    return this.canvas ? this.canvas.getHeight() : 0;
  }

  loadPage(page: ProjectPage): void {
    loadPage(this, page);
  }

  exportPNG(): string {
    return exportPNG(this);
  }

  getExportData(multiplier = 12): ExportImage {
    return getExportData(this, multiplier);
  }

  /** The picture of `exportRegion` with "page", rendered strip by strip into `take` instead of whole. */
  exportPageStrips(multiplier: number, take: StripSink): Promise<StripPictureSize | null> {
    return exportBoundsStrips(this, undefined, multiplier, take);
  }

  /** The picture of `exportBounds`, rendered strip by strip into `take` instead of whole. */
  exportBoundsStrips(rect: PixelRect, multiplier: number, take: StripSink): Promise<StripPictureSize | null> {
    return exportBoundsStrips(this, rect, multiplier, take);
  }

  /** The picture of `getExportData`, rendered strip by strip into `take` instead of whole. */
  exportViewStrips(multiplier: number, take: StripSink): Promise<StripPictureSize | null> {
    return exportViewStrips(this, multiplier, take);
  }

  getCanvasElement(): HTMLCanvasElement | null {
    return this.canvasElement;
  }

  exportShapeRegion(padding = 40, multiplier = 4): string | null {
    return exportShapeRegion(this, padding, multiplier);
  }

  hasActiveSelection(): boolean {
    return hasActiveSelection(this);
  }

  deselectAll(): void {
    deselectAll(this);
  }

  getSelectionBoundsPx(padding = 40): PixelRect | null {
    return getSelectionBoundsPx(this, padding);
  }

  exportBounds(rect: PixelRect, multiplier = 4): string | null {
    return exportBounds(this, rect, multiplier);
  }

  exportRegion(mode: string, padding = 40, multiplier = 4): string | null {
    return exportRegion(this, mode, padding, multiplier);
  }

  getAllShapes(): Shape[] {
    return this.shapeObjects().map((o) => {
      const shape = shapeOf(o)!;
      return { ...jsonCopy(shape), ...readObjectGeometry(shape, o) } as Shape;
    });
  }

  zoomToFit(): void {
    zoomToFit(this);
  }

  resetView(): void {
    resetView(this);
  }

  zoomToLevel(factor: number): void {
    zoomToLevel(this, factor);
  }

  startCalibrationMode(): void {
    startCalibrationMode(this);
  }

  cancelCalibrationMode(): void {
    cancelCalibrationMode(this);
  }

  restoreShape(shape: Shape): void {
    if (!this.canvas) return;
    this.addShapeObjects([shape]);
  }

  cancelAreaSelection(): void {
    cancelAreaSelection(this);
  }

  startAreaSelection(callback: (rect: PixelRect) => void): void {
    startAreaSelection(this, callback);
  }
}
