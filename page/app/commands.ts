// The command palette's interpreter and the clear command. They take the
// controller through the members they use, so a test can hand them a fake.
import type { AskOptions } from './focus';
import { notYet } from './pending';

/** The controller state and operations the commands reach. */
export interface CommandController {
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  markDirty(): void;
  showToast(text: string): void;
}

export function runCommand(app: CommandController, text: string): void {
  notYet('runCommand');
}

export async function clearShapes(app: CommandController): Promise<void> {
  notYet('clearShapes');
}
