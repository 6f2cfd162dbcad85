// After the page's web process ended, the host reloads the page, which then
// starts as a blank new project. The work the user had open is gone from the
// page, but the program may still hold a copy of it: the autosave file, or the
// project file last saved or opened. This flow tells the user what happened and
// offers that newest copy; until the user has answered, the autosave file is
// held, so that an autosave of the fresh start cannot replace the copy.
import type { RecentFile } from '../model';
import type { AskOptions } from '../host';
import { AUTOSAVE_FILE } from './autosave';
import type { FileHost } from './fileOps';

/** What the recovery needs of the controller. */
export interface RecoveryController {
  host: Pick<FileHost, 'localDataDir' | 'readFileSource'>;
  recentFiles: RecentFile[];
  autosaveHeld: boolean;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  showToast(text: string): void;
  /** opens the autosave file as unsaved work of no file */
  openAutosaveCopy(path: string): Promise<void>;
  openRecentProject(path: string): Promise<void>;
}

/** The newest copy of the work: the autosave file or a project file, and when it was written. */
export type NewestCopy = { kind: 'autosave' | 'file'; path: string; at: number };

export const RECOVER: AskOptions = { title: 'Recover Work', kind: 'warning' };
export const MSG_NO_COPY = '⚠️ KESTROVANE stopped unexpectedly; no copy of the unsaved work was found';
const STOPPED = 'KESTROVANE stopped unexpectedly and has started again.';

const utf8 = new TextDecoder('utf-8');

/** The autosave file and the moment its note says it was written; null when there is none to read. */
async function autosaveWritten(app: RecoveryController): Promise<NewestCopy | null> {
  try {
    const [{ AUTOSAVE_ENTRY }, { openZip }] = await Promise.all([import('./archive'), import('./zip')]);
    const path = (await app.host.localDataDir()) + AUTOSAVE_FILE;
    const source = await app.host.readFileSource(path);
    try {
      const note = openZip(source).read(AUTOSAVE_ENTRY);
      const at: unknown = note === null ? null : (JSON.parse(utf8.decode(note)) as { timestamp?: unknown }).timestamp;
      return typeof at === 'number' && Number.isFinite(at) ? { kind: 'autosave', path, at } : null;
    } finally {
      source.close?.();
    }
  } catch {
    return null;
  }
}

/**
 * The newest copy the program holds: the autosave file when it was written
 * after the last save or open (the newest entry of the recent list), else
 * that project file; null when there is neither.
 */
export async function newestCopy(app: RecoveryController): Promise<NewestCopy | null> {
  const autosave = await autosaveWritten(app);
  const last = app.recentFiles[0];
  const saved: NewestCopy | null = last ? { kind: 'file', path: last.path, at: last.date } : null;
  if (autosave && (!saved || autosave.at > saved.at)) return autosave;
  return saved;
}

/** The question offering `copy`. */
export function recoveryQuestion(copy: NewestCopy): string {
  const when = new Date(copy.at).toLocaleString();
  return copy.kind === 'autosave'
    ? `${STOPPED} Your newest unsaved work was autosaved at ${when}. Open that copy?`
    : `${STOPPED} The newest copy of your work is ${copy.path}, saved or opened at ${when}. Open it?`;
}

/**
 * Tells the user that the page stopped and offers the newest copy; Yes opens
 * it. The autosave stays held until the answer has been acted on; when the
 * question itself fails it stays held, since the user never answered.
 */
export async function offerRecovery(app: RecoveryController): Promise<void> {
  app.autosaveHeld = true;
  const copy = await newestCopy(app);
  if (copy === null) {
    app.autosaveHeld = false;
    app.showToast(MSG_NO_COPY);
    return;
  }
  let open: boolean;
  try {
    open = await app.askAndRefocus(recoveryQuestion(copy), RECOVER);
  } catch (err) {
    console.warn('[Recovery] Question failed; the autosave file is kept:', err);
    return;
  }
  try {
    if (!open) return;
    if (copy.kind === 'autosave') await app.openAutosaveCopy(copy.path);
    else await app.openRecentProject(copy.path);
  } finally {
    app.autosaveHeld = false;
  }
}
