// The autosave timer: while the project asks for it and has unsaved changes,
// it is written to the autosave file every interval. The functions take the
// controller through the few members they use, so a test can hand them a fake.
import type { Project } from '../model';
import { AUTOSAVE_OPERATION, exclusive, type FileHost } from './fileOps';

export const AUTOSAVE_DEFAULT_S = 300;
export const AUTOSAVE_FILE = 'kestrovane_autosave.kestrovane';

/** The controller state and helpers the autosave reads. */
export interface AutosaveController {
  currentProject: Project | null;
  hasUnsavedChanges: boolean;
  /** set while the autosave file holds work the user has not yet decided about (after an ended page) */
  autosaveHeld?: boolean;
  writeAutosave(): Promise<void>;
}

/** What writing the autosave file needs of the controller. */
export interface AutosaveWriter {
  host: Pick<FileHost, 'localDataDir' | 'createDir' | 'writeFile'>;
  currentProject: Project | null;
  canvasEditor: object | null;
  /** takes the current page back from the canvas (the snapshot rule) */
  takeSnapshot(): void;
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

/** Whether a tick of the timer writes: autosave switched on, something unsaved, and the file not held. */
export function autosaveDue(
  app: Pick<AutosaveController, 'currentProject' | 'hasUnsavedChanges' | 'autosaveHeld'>,
): boolean {
  return app.currentProject?.settings?.autoSave === true && app.hasUnsavedChanges && app.autosaveHeld !== true;
}

// Test-only: under automation (WebDriver, Playwright) a test may shorten the
// period so that an autosave can be watched without waiting five minutes.
let testPeriodMs: number | null = null;
let restartLast: (() => void) | null = null;

/** (Re)starts the timer with the current project's interval. */
export function startAutoSaveTimer(app: AutosaveController, timer: Interval): void {
  restartLast = () => startAutoSaveTimer(app, timer);
  timer.start(testPeriodMs ?? autosaveSeconds(app.currentProject) * 1000, () => {
    if (autosaveDue(app)) void app.writeAutosave();
  });
}

/**
 * Offers tests the global function `__kestrovaneAutosaveEvery(ms)`, which
 * restarts the running timer with that period; only when the page is driven
 * by automation (navigator.webdriver), never in normal use.
 */
export function offerAutosaveTestPeriod(win: Window): void {
  if (!win.navigator.webdriver) return;
  (win as unknown as Record<string, unknown>).__kestrovaneAutosaveEvery = (ms: number) => {
    testPeriodMs = ms;
    restartLast?.();
  };
}

/**
 * Writes the project in the autosave form to the local data folder, without
 * the busy layer, a toast, or any change to the unsaved mark, the file path or
 * the recent list. A failure is logged only. Skipped while a file operation runs.
 */
export async function writeAutosave(app: AutosaveWriter): Promise<void> {
  if (!app.currentProject || !app.canvasEditor) return;
  await exclusive(app, AUTOSAVE_OPERATION, async () => {
    try {
      const { buildArchive } = await import('./archive');
      app.takeSnapshot();
      const bytes = buildArchive(app.currentProject!, 'autosave');
      const folder = await app.host.localDataDir();
      await app.host.createDir(folder, { recursive: true }).catch(() => {});
      await app.host.writeFile(folder + AUTOSAVE_FILE, bytes);
    } catch (err) {
      console.warn('[AutoSave] Failed:', err);
    }
  });
}
