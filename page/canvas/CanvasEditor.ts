// The measurement canvas: a fabric surface over one page's background picture,
// holding one drawing per shape record. The controller drives it through the
// three inputs (tool, page at mount, calibration), the exported methods below
// (in their fixed order) and listens to the events of `CanvasEditorEvents`.
// The state is grouped by the module that owns and alone changes it (see
// `CanvasContext`): drawing in tools/, the view in navigation.ts, the snap ring
// in snapping.ts, calibration in calibration.ts, the selection highlight in
// selection.ts, history, clipboard and loads in history.ts, clipboard.ts and
// loading.ts, the area drag in export.ts. This class holds the surface and the
// inputs, runs mount and tear-down, and forwards each method to its module.
import type { FabricObject } from 'fabric';
import { MeasureSurface } from './surface';
import {
  CANVAS_BACKGROUND,
  DEFAULT_FILL,
  DEFAULT_STROKE,
  DEFAULT_UNIT,
  generateId,
  geometryDiffCount,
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
import { History, parseSnapshot, type Snapshot } from './history';
import {
  addShapeObjects,
  clearAllShapes,
  deleteShape,
  duplicateShape,
  buildDrawings,
  removeObjects,
  reorderShapes,
  restackObjects,
  resizeShape,
  toggleShapeLock,
  toggleShapeVisibility,
  updateShape,
} from './shapeCommands';
import { Clipboard, copySelection, pasteShape } from './clipboard';
import { LoadGuard, clearBackground, loadImage, loadPage } from './loading';
import { SelectionState, selectShape, setupSelectionHandling, unhighlightAll } from './selection';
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
  toCurrentScale,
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
    if (!this.canvas) return;
    const shapes = this.getAllShapes();
    this.history.push(shapes, markSaved, this.scale());
    if (!markSaved) this.emit('shapesChange', shapes);
  }

  /**
   * Rebuilds every shape drawing from a snapshot (calibration marks stay, the
   * snap ring goes). A snapshot measured at another scale than the one now in
   * force (the calibration input changed since, as when the background is
   * removed) is first rescaled to it, so that every drawing comes back as it
   * was shown and its values agree with the scale now in force.
   */
  applySnapshot(shapes: Shape[], measuredAt = this.scale()): void {
    const canvas = this.canvas;
    if (!canvas) return;
    toCurrentScale(this, shapes, measuredAt);
    removeObjects(
      this,
      canvas.getObjects().filter((o) => shapeOf(o) || o === this.snap.ring),
    );
    this.addShapeObjects(shapes);
    canvas.requestRenderAll();
    this.emit('shapesChange', shapes);
  }

  /**
   * Shows the history step `to` in place of `from`, which the canvas shows now.
   * A drawing whose record text is the same in both steps stays as it is; the
   * others are rebuilt from `to`, and the drawings take the order of `to`. The
   * result is the drawings `applySnapshot` would build, without rebuilding
   * thousands of unchanged ones.
   */
  private applyStep(step: { from: Snapshot; to: Snapshot }): void {
    const canvas = this.canvas;
    if (!canvas) return;
    const shapes = parseSnapshot(step.to);
    const live = this.shapeObjects();
    const matches = live.length === step.from.ids.length && live.every((o, i) => shapeOf(o)!.id === step.from.ids[i]);
    if (!matches || step.to.scale !== this.scale()) {
      this.applySnapshot(shapes, step.to.scale);
      return;
    }
    // drawings free to stay, by the text they show
    const wanted = new Set(step.to.texts);
    const keep = new Map<string, FabricObject[]>();
    live.forEach((o, i) => {
      const text = step.from.texts[i]!;
      if (wanted.has(text)) keep.set(text, [...(keep.get(text) ?? []), o]);
    });
    // what rebuilding would reset: the selection and every highlight
    if (canvas.getActiveObject()) canvas.discardActiveObject();
    unhighlightAll(this);
    const kept: (FabricObject | undefined)[] = step.to.texts.map((text) => keep.get(text)?.shift());
    const stays = new Set(kept.filter((o): o is FabricObject => o !== undefined));
    removeObjects(
      this,
      canvas.getObjects().filter((o) => (shapeOf(o) && !stays.has(o)) || o === this.snap.ring),
    );
    const fresh = buildDrawings(
      this,
      shapes.map((shape, j) => (kept[j] ? null : shape)).filter((s): s is Shape => s !== null),
    );
    let next = 0;
    const drawings = kept
      .map((o) => o ?? fresh[next++])
      .filter((o): o is FabricObject => o !== null && o !== undefined);
    const added = fresh.filter((o): o is FabricObject => o !== null);
    if (added.length > 0) canvas.add(...added);
    const others = canvas.getObjects().filter((o) => !shapeOf(o));
    restackObjects(canvas, [...others, ...drawings]);
    canvas.requestRenderAll();
    this.emit('shapesChange', shapes);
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

  runGeometrySelfCheck(): SelfCheckResult {
    const details: string[] = [];
    let checked = 0;
    for (const o of this.shapeObjects()) {
      const shape = shapeOf(o)!;
      checked += 1;
      if (geometryDiffCount(shape, readObjectGeometry(shape, o)) > 0) details.push(`${shape.type}:${shape.id}`);
    }
    return { ok: details.length === 0, checked, mismatches: details.length, details };
  }

  undo(): boolean {
    const step = this.history.undoStep();
    if (!step) return false;
    this.applyStep(step);
    return true;
  }

  redo(): boolean {
    const step = this.history.redoStep();
    if (!step) return false;
    this.applyStep(step);
    return true;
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
