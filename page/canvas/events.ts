// The events the canvas raises, each with its one payload type.
import type { Calibration, CalibrationCompleteDetail, CanvasPoint, Shape, ToolId } from '../model';

/** One callback per event, one payload each. */
export interface CanvasEditorEvents {
  shapeSelect: (shape: Shape | null) => void;
  shapeProperties: (shape: Shape) => void;
  shapeUpdate: (shape: Shape) => void;
  shapeCreate: (shape: Shape) => void;
  shapesChange: (shapes: Shape[]) => void;
  shapesReordered: (detail: { order: string[] }) => void;
  calibrationPoint: (detail: { point: 'A'; coords: CanvasPoint }) => void;
  calibrationComplete: (detail: CalibrationCompleteDetail) => void;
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

/** The component's callback props: `onShapeSelect` for `shapeSelect`, and so on. */
export type CanvasEditorHandlers = {
  [K in EventName as `on${Capitalize<K>}`]?: CanvasEditorEvents[K];
};
