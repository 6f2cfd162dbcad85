// The close guard: the host hands it each request to close the window, and it
// stops the window from closing while there are unsaved changes until the user
// has saved them or confirmed losing them. The functions take the controller
// through the few members they use.
import type { AskOptions } from '../host';

/** What the host hands the close guard: it may stop the window from closing. */
export interface CloseRequest {
  preventDefault(): void;
}

/** The controller state and helpers the close guard reads and writes. */
export interface CloseGuardController {
  host: { closeWindow(): Promise<void> };
  hasUnsavedChanges: boolean;
  closeConfirmed: boolean;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  refocusAfterDialog(): Promise<void>;
  saveProject(): Promise<void>;
}

const UNSAVED: AskOptions = { title: 'Unsaved Changes', kind: 'warning' };
const CONFIRM: AskOptions = { title: 'Confirm Close', kind: 'warning' };

export async function handleCloseRequested(app: CloseGuardController, request: CloseRequest): Promise<void> {
  if (app.closeConfirmed || !app.hasUnsavedChanges) return;
  request.preventDefault();
  try {
    if (await app.askAndRefocus('You have unsaved changes. Save before closing?', UNSAVED)) {
      await app.saveProject();
      if (app.hasUnsavedChanges) {
        // the save was cancelled or failed: the work stays open
        await app.refocusAfterDialog();
        return;
      }
    } else if (!(await app.askAndRefocus('Are you sure you want to close without saving?', CONFIRM))) {
      console.log('[Close] User cancelled - staying in app');
      return;
    }
  } catch (err) {
    console.error('[Close] Dialog error:', err);
    await app.refocusAfterDialog();
    return;
  }
  app.closeConfirmed = true;
  await app.refocusAfterDialog();
  await app.host.closeWindow();
}
