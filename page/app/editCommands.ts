// The bodies of the edit commands the command table (commands.ts) runs: cancel
// and deselect, undo and redo with their bridge to the unsaved mark, delete,
// duplicate, copy and paste of the selected shape, its opacity, clearing the
// page, and the geometry self-check report.
//
// The functions take the controller through the members they use, so a test
// can hand them a fake.
import type { CommandCanvas, CommandController } from './commands';
import { askOrNo } from './focus';

export const MSG_SELECT_FIRST = 'Select a shape first';
export const MSG_NOTHING_TO_PASTE = 'Nothing to paste';
export const MSG_UNDO = 'Undo';
export const MSG_REDO = 'Redo';
export const MSG_CANVAS_CLEARED = 'Canvas cleared';
export const MSG_SELFCHECK_UNAVAILABLE = 'Self-check unavailable';
export const CLEAR_QUESTION = 'Clear all shapes on this page?';

/**
 * Escape: ends a print-area drag, else a calibration, else cancels drawing and
 * the selection of the view (the canvas's own selection stays).
 */
export function cancelOrDeselect(app: CommandController): void {
  if (app.isSelectingArea) {
    app.canvasEditor?.cancelAreaSelection();
    app.isSelectingArea = false;
  } else if (app.isCalibrating) {
    app.cancelCalibration();
  } else {
    app.canvasEditor?.cancelDrawing();
    app.selectedShape = null;
    app.showPropertiesPanel = false;
  }
}

/** Ctrl+Z: while a polygon is drawn, its last point goes first; otherwise the last step. */
export function undoKey(app: CommandController): void {
  if (app.currentTool === 'polygon' && app.canvasEditor?.undoLastPolygonPoint()) return;
  app.performUndo();
}

export function deleteSelected(app: CommandController): void {
  const shape = app.selectedShape;
  if (!shape) return;
  app.canvasEditor?.deleteShape(shape.id);
  app.selectedShape = null;
  app.markDirty();
}

export function duplicateSelected(app: CommandController): void {
  const shape = app.selectedShape;
  if (shape) app.canvasEditor?.duplicateShape(shape, () => app.wakePointerTracking());
}

export function copyShape(app: CommandController): void {
  if (!app.canvasEditor?.copySelection()) app.showToast(MSG_SELECT_FIRST);
}

export function pasteShape(app: CommandController): void {
  const canvas = app.canvasEditor;
  const pasted = canvas?.pasteShape((id) => {
    app.wakePointerTracking();
    if (id) app.canvasEditor?.selectShape(id);
  });
  if (!pasted) app.showToast(MSG_NOTHING_TO_PASTE);
}

export function setOpacity(app: CommandController, n = 0): void {
  const shape = app.selectedShape;
  if (shape) app.canvasEditor?.updateShape(shape.id, { opacity: n / 100 });
}

/** The canvas's geometry check, reported in the toast; it changes nothing. */
export function selfCheckReport(app: CommandController): void {
  const result = app.canvasEditor?.runGeometrySelfCheck();
  if (!result) {
    app.showToast(MSG_SELFCHECK_UNAVAILABLE);
  } else if (result.ok) {
    app.showToast(`✅ Self-check OK (${result.checked} shapes)`);
  } else {
    app.showToast(`⚠️ Self-check: ${result.mismatches}/${result.checked} mismatches`);
    console.warn('[SelfCheck] Geometry mismatches:', result.details);
  }
}

/** An undo or redo that moved lands either on the saved step or away from it. */
function historyStep(app: CommandController, step: (canvas: CommandCanvas) => boolean, message: string): void {
  const canvas = app.canvasEditor;
  if (!canvas || !step(canvas)) return;
  app.showToast(message);
  if (canvas.isAtSavedState()) app.markSaved();
  else app.markDirty();
}

export function performUndo(app: CommandController): void {
  historyStep(app, (c) => c.undo(), MSG_UNDO);
}

export function performRedo(app: CommandController): void {
  historyStep(app, (c) => c.redo(), MSG_REDO);
}

/** After a question: every shape of the page goes, as one step that can be undone. */
export async function clearShapes(app: CommandController): Promise<void> {
  if (!(await askOrNo(app, CLEAR_QUESTION, { title: 'Clear Shapes', kind: 'warning' }))) return;
  app.canvasEditor?.clearAllShapes();
  app.markDirty();
  app.showToast(MSG_CANVAS_CLEARED);
}
