// The keyboard: every key of the page reaches handleKeyDown first, on the
// window in the capture phase. It takes the controller through the members it
// uses, so a test can hand it a fake.
import type { ToolId } from '../model';

/** The controller state and operations the keys reach. */
export interface KeyController {
  currentTool: ToolId;
  commandPaletteOpen: boolean;
  helpOpen: boolean;
}

/** The key table comes with the keyboard work; no key is handled yet. */
export function handleKeyDown(app: KeyController, event: KeyboardEvent): void {}
