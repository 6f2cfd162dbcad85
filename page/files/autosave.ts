// The autosave timer: while the project asks for it and has unsaved changes,
// it is written to the autosave file every interval. The functions take the
// controller through the few members they use, so a test can hand them a fake.
import type { Project } from '../model';
import { notYet } from '../app/pending';

export const AUTOSAVE_DEFAULT_S = 300;

/** The controller state and helpers the autosave reads. */
export interface AutosaveController {
  currentProject: Project | null;
  hasUnsavedChanges: boolean;
  writeAutosave(): Promise<void>;
}

/** One repeating timer; starting it again replaces the one running. */
export class Interval {
  #handle: ReturnType<typeof setInterval> | null = null;

  get running(): boolean {
    return this.#handle !== null;
  }

  start(ms: number, run: () => void): void {
    this.stop();
    this.#handle = setInterval(run, ms);
  }

  stop(): void {
    if (this.#handle !== null) clearInterval(this.#handle);
    this.#handle = null;
  }
}

/** Seconds between two autosaves: the project's own interval, else the default. */
export function autosaveSeconds(project: Project | null): number {
  return project?.settings?.autoSaveInterval || AUTOSAVE_DEFAULT_S;
}

/** Whether a tick of the timer writes: autosave switched on and something unsaved. */
export function autosaveDue(app: Pick<AutosaveController, 'currentProject' | 'hasUnsavedChanges'>): boolean {
  return app.currentProject?.settings?.autoSave === true && app.hasUnsavedChanges;
}

/** (Re)starts the timer with the current project's interval. */
export function startAutoSaveTimer(app: AutosaveController, timer: Interval): void {
  timer.start(autosaveSeconds(app.currentProject) * 1000, () => {
    if (autosaveDue(app)) void app.writeAutosave();
  });
}

export async function writeAutosave(app: AutosaveController): Promise<void> {
  notYet('writeAutosave');
}
