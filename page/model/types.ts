// The plain records that every part of the page exchanges and that the project
// file stores under exactly these field names. Positions are canvas pixels;
// sizes and measured values are in the shape's `unit` (areas in unit²).
// Optional fields stay absent until something sets them: readers apply the
// defaults, writers never invent them.

export interface CanvasPoint {
  x: number;
  y: number;
}

export type ShapeType = 'line' | 'rectangle' | 'circle' | 'polygon' | 'freehand';

export type ToolId = 'select' | 'line' | 'rectangle' | 'circle' | 'polygon' | 'freehand' | 'measure';

export type UnitCode = 'mm' | 'cm' | 'm' | 'km' | 'in' | 'ft' | 'yd';

/** Fields that every shape carries. */
export interface ShapeBase {
  id: string;
  type: ShapeType;
  label: string;
  fillColor: string;
  strokeColor: string;
  strokeWidth: number;
  /** 0..1; a missing value counts as 1 */
  opacity?: number;
  /** false hides the drawing; the canvas draws a record without the field */
  visible?: boolean;
  locked?: boolean;
  /** a missing unit counts as "m" everywhere */
  unit?: string;
  createdAt: number;
  updatedAt: number;
  measurement: number;
  showAs?: string;
}

export interface LineShape extends ShapeBase {
  type: 'line';
  start: CanvasPoint;
  end: CanvasPoint;
  length: number;
}

export interface RectangleShape extends ShapeBase {
  type: 'rectangle';
  /** the corner that is top-left before rotation */
  x: number;
  y: number;
  width: number;
  height: number;
  /** degrees, clockwise on screen about (x, y) */
  rotation: number;
  area: number;
  perimeter: number;
}

export interface CircleShape extends ShapeBase {
  type: 'circle';
  center: CanvasPoint;
  radiusX: number;
  radiusY: number;
  isEllipse: boolean;
  area: number;
  perimeter: number;
}

export interface PolygonShape extends ShapeBase {
  type: 'polygon';
  points: CanvasPoint[];
  closed: boolean;
  area: number;
  perimeter: number;
}

export interface FreehandShape extends ShapeBase {
  type: 'freehand';
  points: CanvasPoint[];
  path: string;
  /** absent on a drawn shape; set equal to measurement by re-derivation and rescale */
  perimeter?: number;
}

export type Shape = LineShape | RectangleShape | CircleShape | PolygonShape | FreehandShape;

export interface Calibration {
  pixelDistance: number;
  realDistance: number;
  unit: string;
  pointA: CanvasPoint;
  pointB: CanvasPoint;
  /** canvas pixels per one unit: pixelDistance / realDistance */
  scaleFactor: number;
}

/** The two picked calibration points and their distance in canvas pixels (canvas to controller). */
export interface CalibrationCompleteDetail {
  pointA: CanvasPoint;
  pointB: CanvasPoint;
  pixelDistance: number;
}

export interface ProjectPage {
  id: string;
  name: string;
  imageData: string | null;
  calibration: Calibration | null;
  /** stacking order, bottom first */
  shapes: Shape[];
  width: number;
  height: number;
  originalWidth?: number;
  originalHeight?: number;
  savedCanvasWidth?: number;
  savedCanvasHeight?: number;
}

export interface ProjectSettings {
  primaryUnit: string;
  secondaryUnit: string;
  autoSave: boolean;
  /** seconds; absent counts as 300 */
  autoSaveInterval?: number;
}

export interface Project {
  version: string;
  name: string;
  pages: ProjectPage[];
  /** a project opened from the recent list without settings stays without */
  settings?: ProjectSettings;
}

export interface RecentFile {
  path: string;
  name: string;
  date: number;
}

export interface PixelRect {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface SelfCheckResult {
  ok: boolean;
  checked: number;
  mismatches: number;
  details: string[];
}

export interface ExportImage {
  dataUrl: string;
  aspectRatio: number;
}

export type ResizeRequest =
  | { shapeId: string; width: number; height: number }
  | { shapeId: string; length: number }
  | { shapeId: string; radius: number }
  | { shapeId: string; radiusX: number; radiusY: number };

export interface PrintRequest {
  action: 'print' | 'pdf' | 'png' | 'csv';
  scope: 'page' | 'area';
  padding: number;
  quality: number;
  paperWidthMm: number;
  paperHeightMm: number;
}

export interface PrintPreviews {
  page: string | null;
  area: string | null;
}

export interface PdfPageImage {
  pageNumber: number;
  imageData: string;
  width: number;
  height: number;
}

export const DEFAULT_STROKE = '#FFB020';
export const DEFAULT_FILL = 'rgba(255, 176, 32, 0.15)';
export const CANVAS_BACKGROUND = '#222222';

/**
 * A deep copy as through JSON text, the form a record crosses a component
 * boundary and reaches the project file in: absent fields dropped, non-finite
 * numbers null.
 */
export function jsonCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}
