// What the canvas modules see of the editor: the surface and its elements, the
// inputs, each module's own state (written only by the module that owns it, read
// by any) and the few steps that several modules share.
import type { FabricObject } from 'fabric';
import type { MeasureSurface } from './surface';
import type { Calibration, Shape, ShapeType, ToolId } from '../model';
import type { EventName, EventPayload } from './events';
import type { CalibrationState } from './calibrationPicking';
import type { Clipboard } from './clipboard';
import type { AreaSelection } from './export';
import type { History } from './history';
import type { LoadGuard } from './loading';
import type { ViewState } from './navigation';
import type { SelectionState } from './selection';
import type { SnapState } from './snapping';
import type { DrawingState } from './tools/state';

export interface CanvasContext {
  /** the fabric surface; null before mount and after tear-down */
  readonly canvas: MeasureSurface | null;
  readonly wrapper: HTMLElement | null;
  readonly canvasElement: HTMLCanvasElement | null;
  /** the input `currentTool` */
  readonly currentTool: ToolId | null;
  /** the calibration the canvas measures, builds and rescales with (owned by calibrationPicking.ts) */
  readonly calibration: Calibration | null;

  /** selection highlight timers (selection.ts) */
  readonly selection: SelectionState;
  /** the drawing in progress and Shift (tools/) */
  readonly drawing: DrawingState;
  /** zoom, Space and panning (navigation.ts) */
  readonly view: ViewState;
  /** the snap ring (snapping.ts) */
  readonly snap: SnapState;
  /** the current calibration and point picking (calibrationPicking.ts) */
  readonly calibrationState: CalibrationState;
  /** undo snapshots (history.ts) */
  readonly history: History;
  /** the one-entry shape clipboard (clipboard.ts) */
  readonly clipboard: Clipboard;
  /** the load guards of page and picture loads (loading.ts) */
  readonly loads: LoadGuard;
  /** the print-area drag (export.ts) */
  readonly area: AreaSelection;

  /** Raises one event with its one payload. */
  emit<K extends EventName>(name: K, payload: EventPayload<K>): void;
  /** Runs `dispose` at tear-down: for listeners on the window and the document. */
  onDispose(dispose: () => void): void;
  /** Shape drawings in stacking order, bottom first (markers and unrecorded objects left out). */
  shapeObjects(): FabricObject[];
  /** The first shape drawing in stacking order whose record has this id. */
  findShapeObject(id: string): FabricObject | undefined;
  /** Pixels per unit of the current calibration (1 without one). */
  scale(): number;
  /** A new record with the defaults and the current unit. */
  createShapeRecord<T extends Shape>(type: ShapeType, fields: Partial<T>): T;
  /** The record an event carries: a copy of the drawing's own record. */
  eventRecord(obj: FabricObject): Shape;
  /** One history step (`shapesChange`), or the saved initial step without an event. */
  pushHistory(markSaved?: boolean): void;
  addShapeObjects(shapes: readonly Shape[]): void;
  getAllShapes(): Shape[];
  getZoomLevel(): number;
  clearCanvas(): void;
}
