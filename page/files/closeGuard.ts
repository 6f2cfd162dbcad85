// The close guard: the host hands it each request to close the window, and it
// may stop the window from closing while there are unsaved changes. The
// functions take the controller through the few members they use.

/** What the host hands the close guard: it may stop the window from closing. */
export interface CloseRequest {
  preventDefault(): void;
}

/** The controller state the close guard reads and writes. */
export interface CloseGuardController {
  hasUnsavedChanges: boolean;
  closeConfirmed: boolean;
}

/** Until the guard is built the window closes as asked. */
export function handleCloseRequested(app: CloseGuardController, request: CloseRequest): void {}
