// The file operations: a new project, opening a project file or a recent one,
// saving, saving under a new name, sharing the file, and the recent-file list's
// update. The functions take the controller through the few members they use,
// so a test can hand them a fake.
//
// One file operation at a time: an operation started while another one waits
// for the host (Save pressed during Open, two saves, Open during Save As) is
// refused and logged; it changes nothing. An autosave in progress is waited
// for instead, since the user did not start it and it ends by itself; an
// autosave tick that falls inside another operation is skipped (the unsaved
// mark stays, so the next tick writes).
import type { ByteSource, Project, ProjectPage, RecentFile, Shape } from '../model';
import { defaultProject } from '../model/project';
// (the project file's reader and writer, ./archive, come with their first use: import() below)
import { addRecentEntry, removeRecentEntries, type RecentStorage } from './recent';
import { marked } from './timing';
import type { AskOptions, FileBytes, FileFilter } from '../host';

/** The host services the file operations, the autosave and the close guard call. */
export interface FileHost {
  openDialog(options: { filters: FileFilter[] }): Promise<string | string[] | null>;
  saveDialog(options: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null>;
  /** The whole file, read where needed (the readers take the ranges they use). */
  readFileSource(path: string): Promise<ByteSource>;
  writeFile(path: string, bytes: FileBytes): Promise<void>;
  localDataDir(): Promise<string>;
  createDir(path: string, options?: { recursive?: boolean }): Promise<void>;
  openWithSystem(path: string): Promise<void>;
  closeWindow(): Promise<void>;
}

/** The canvas methods the file operations call. */
export interface FileCanvas {
  normalizeAllShapeData(): number;
}

/** The controller state and helpers the file operations read and write. */
export interface FileOpsController {
  host: FileHost;
  storage: RecentStorage;
  canvasEditor: FileCanvas | null;
  currentProject: Project | null;
  activePageIndex: number;
  currentFilePath: string | null;
  hasUnsavedChanges: boolean;
  isLoading: boolean;
  loadingMessage: string;
  recentFiles: RecentFile[];
  selectedShape: Shape | null;
  showPropertiesPanel: boolean;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  refocusAfterDialog(): Promise<void>;
  /** takes the current page back from the canvas (the snapshot rule) */
  takeSnapshot(): void;
  /** resolves once the view shows the current state (the canvas exists then) */
  viewUpdated(): Promise<void>;
  /** loads a page into the canvas and reads its zoom back a little later */
  showOnCanvas(page: ProjectPage): void;
  markSaved(): void;
  showToast(text: string): void;
}

export const PROJECT_FILTERS: FileFilter[] = [{ name: 'Kestrovane Project', extensions: ['kestrovane'] }];

export const MSG_NEW_PROJECT = 'New project created';
export const MSG_SAVED = '✅ Project saved';
export const MSG_LOADED = '✅ Project loaded successfully';
export const MSG_RECENT_LOADED = '✅ Project loaded';
export const MSG_SHARE_OPENED = '📁 Folder opened — attach the .kestrovane file to share';
const UNSAVED: AskOptions = { title: 'Unsaved Changes', kind: 'warning' };

function textOf(err: unknown): string {
  return err instanceof Error ? err.message : String(err);
}

// ---- one operation at a time ----

export const AUTOSAVE_OPERATION = 'autosave';
const running = new WeakMap<object, { name: string; done: Promise<void> }>();

/**
 * Runs `work` as the controller's one file operation. Another user operation
 * still running refuses this one (false, nothing run); a running autosave is
 * waited for; an autosave is itself skipped while anything runs.
 */
export async function exclusive(app: object, name: string, work: () => Promise<void>): Promise<boolean> {
  for (;;) {
    const other = running.get(app);
    if (other === undefined) break;
    if (other.name === AUTOSAVE_OPERATION && name !== AUTOSAVE_OPERATION) {
      await other.done;
      continue;
    }
    console.info(`[Files] ${name} refused: ${other.name} is still running`);
    return false;
  }
  let finish!: () => void;
  running.set(app, { name, done: new Promise<void>((resolve) => (finish = resolve)) });
  try {
    await work();
  } finally {
    running.delete(app);
    finish();
  }
  return true;
}

/** The name of the file operation running, if any. */
export function runningOperation(app: object): string | null {
  return running.get(app)?.name ?? null;
}

/**
 * Asks whether to save the unsaved changes first and, on Yes, saves. Gives
 * false when the operation must stop: a Yes whose save was cancelled or failed
 * (the changes would otherwise be lost). The question's failure is passed on.
 */
async function saveFirst(app: FileOpsController, message: string): Promise<boolean> {
  if (!app.hasUnsavedChanges) return true;
  if (!(await app.askAndRefocus(message, UNSAVED))) return true;
  await save(app);
  return !app.hasUnsavedChanges;
}

// ---- new, open, open recent ----

export function newProject(app: FileOpsController): Promise<void> {
  return exclusive(app, 'newProject', async () => {
    try {
      if (!(await saveFirst(app, 'You have unsaved changes. Save before creating a new project?'))) return;
    } catch (err) {
      // without an answer the unsaved work is kept
      console.warn('[App] Question failed:', err);
      return;
    }
    app.currentFilePath = null;
    app.activePageIndex = 0;
    const project = defaultProject();
    app.currentProject = project;
    app.selectedShape = null;
    app.showPropertiesPanel = false;
    // the canvas exists once the view shows the project
    await app.viewUpdated();
    app.showOnCanvas(project.pages[0]!);
    app.markSaved();
    app.showToast(MSG_NEW_PROJECT);
  }).then(() => undefined);
}

/** Makes an opened project the current one and shows its first page. */
function install(app: FileOpsController, project: Project, path: string): void {
  app.activePageIndex = 0;
  app.currentProject = project;
  app.hasUnsavedChanges = false;
  app.currentFilePath = path;
  addRecentFile(app, path, project.name);
}

async function showFirstPage(app: FileOpsController): Promise<boolean> {
  await app.viewUpdated();
  marked('open:view-updated');
  const first = app.currentProject?.pages[0];
  if (!app.canvasEditor || !first) return false;
  app.showOnCanvas(first);
  marked('open:load-started');
  return true;
}

export function openProject(app: FileOpsController): Promise<void> {
  return exclusive(app, 'openProject', async () => {
    let path: string | string[] | null;
    try {
      if (!(await saveFirst(app, 'You have unsaved changes. Save before opening another project?'))) return;
      path = await app.host.openDialog({ filters: PROJECT_FILTERS });
      await app.refocusAfterDialog();
    } catch (err) {
      app.isLoading = false;
      console.error('Error:', err);
      app.showToast(`Error: ${textOf(err)}`);
      return;
    }
    if (typeof path !== 'string') return;
    marked('open:dialog');
    await readAndShow(app, path, (project, missingImages) => {
      install(app, project, path);
      app.showToast(missingImages > 0 ? `⚠️ Project loaded (⚠️ ${missingImages} image(s) missing)` : MSG_LOADED);
    });
  }).then(() => undefined);
}

/**
 * Open's steps after the path is known: the busy layer, the read, the reader of
 * Open with its messages, then `take` makes the project current and the canvas
 * shows its first page. A failure changes nothing but the toast.
 */
async function readAndShow(
  app: FileOpsController,
  path: string,
  take: (project: Project, missingImages: number) => void,
): Promise<void> {
  app.isLoading = true;
  app.loadingMessage = 'Loading project...';
  const { checksumKeptPictures, openFailureMessage, readForOpen } = await import('./archive');
  let file: ByteSource;
  try {
    file = await app.host.readFileSource(path);
    marked('open:bytes');
  } catch (err) {
    console.error('Error loading project:', err);
    app.isLoading = false;
    app.showToast(openFailureMessage(err));
    return;
  }
  const result = readForOpen(file);
  marked('open:read');
  if (!result.ok) {
    app.isLoading = false;
    app.showToast(result.message);
    return;
  }
  take(result.project, result.missingImages);
  marked('open:installed');
  // the busy layer stays until the canvas reports the page loaded
  if (!(await showFirstPage(app))) app.isLoading = false;
  // while the picture decodes, the checksums a save needs are worked out
  checksumKeptPictures(result.project);
}

export const MSG_COPY_OPENED = '✅ Autosaved copy opened — save it to keep it';

/**
 * Opens the autosave file as Open opens a project, but as unsaved work of no
 * file: the path stays none (Save asks where to put it), the recent list is
 * left alone, and the unsaved mark is set, so the close guard asks.
 */
export function openAutosaveCopy(app: FileOpsController, path: string): Promise<void> {
  return exclusive(app, 'openAutosaveCopy', async () => {
    try {
      if (!(await saveFirst(app, 'You have unsaved changes. Save before opening another project?'))) return;
    } catch (err) {
      console.warn('[App] Question failed:', err);
      return;
    }
    await readAndShow(app, path, (project, missingImages) => {
      app.activePageIndex = 0;
      app.currentProject = project;
      app.hasUnsavedChanges = true;
      app.currentFilePath = null;
      app.showToast(
        missingImages > 0 ? `⚠️ Autosaved copy opened (⚠️ ${missingImages} image(s) missing)` : MSG_COPY_OPENED,
      );
    });
  }).then(() => undefined);
}

export function openRecentProject(app: FileOpsController, path: string): Promise<void> {
  return exclusive(app, 'openRecentProject', async () => {
    try {
      if (!(await saveFirst(app, 'You have unsaved changes. Save before opening?'))) return;
    } catch (err) {
      console.warn('[App] Question failed:', err);
      return;
    }
    app.isLoading = true;
    app.loadingMessage = 'Loading...';
    let message: string;
    try {
      const { checksumKeptPictures, readForOpenRecent } = await import('./archive');
      const result = readForOpenRecent(await app.host.readFileSource(path));
      if (result.ok) {
        install(app, result.project, path);
        app.showToast(MSG_RECENT_LOADED);
        app.isLoading = false;
        await showFirstPage(app);
        checksumKeptPictures(result.project);
        return;
      }
      message = result.message;
    } catch (err) {
      message = textOf(err);
    }
    app.showToast(`❌ Could not open: ${message}`);
    app.recentFiles = removeRecentEntries(app.storage, app.recentFiles, path);
    app.isLoading = false;
  }).then(() => undefined);
}

// ---- save, save as, write ----

/** The file name Save As offers: the project name with every character but a-z, A-Z and 0-9 as "_". */
export function defaultFileName(name: unknown): string {
  const base = typeof name === 'string' ? name : 'Untitled Project';
  return `${base.replace(/[^a-zA-Z0-9]/g, '_')}.kestrovane`;
}

async function save(app: FileOpsController): Promise<void> {
  if (!app.currentProject) return;
  if (app.currentFilePath === null) return saveAs(app);
  try {
    await writeProject(app, app.currentFilePath);
  } catch (err) {
    app.isLoading = false;
    app.showToast(`❌ Error: ${textOf(err)}`);
  }
}

async function saveAs(app: FileOpsController): Promise<void> {
  if (!app.currentProject) return;
  try {
    const path = await app.host.saveDialog({
      filters: PROJECT_FILTERS,
      defaultPath: defaultFileName(app.currentProject.name),
    });
    await app.refocusAfterDialog();
    marked('save:dialog');
    if (path) await writeProject(app, path);
  } catch (err) {
    app.isLoading = false;
    app.showToast(`❌ Error: ${textOf(err)}`);
  }
}

export function saveProject(app: FileOpsController): Promise<void> {
  return exclusive(app, 'saveProject', () => save(app)).then(() => undefined);
}

export function saveProjectAs(app: FileOpsController): Promise<void> {
  return exclusive(app, 'saveProjectAs', () => saveAs(app)).then(() => undefined);
}

/** The console lines a save leaves about the page written. */
function logSaveDiagnostics(page: ProjectPage | undefined): void {
  if (!page) return;
  console.log('[Save] Canvas:', page.savedCanvasWidth, 'x', page.savedCanvasHeight);
  const first = page.shapes[0] as (Shape & { center?: unknown; start?: unknown; x?: unknown; y?: unknown }) | undefined;
  if (!first) return;
  if (first.center) console.log('[Save] First shape:', first.type, first.center);
  else if (first.start) console.log('[Save] First shape:', first.type, first.start);
  else console.log('[Save] First shape:', first.type, first.x, first.y);
}

/**
 * Writes the project to `path`. A failure goes to the caller; the file path,
 * the recent list and the unsaved mark then stay as they were.
 */
export async function writeProject(app: FileOpsController, path: string): Promise<void> {
  app.isLoading = true;
  app.loadingMessage = 'Saving...';
  try {
    const { buildArchive } = await import('./archive');
    const fixed = app.canvasEditor?.normalizeAllShapeData() ?? 0;
    if (fixed > 0) app.showToast(`Auto-normalized ${fixed} shape(s) before save`);
    app.takeSnapshot();
    const project = app.currentProject!;
    logSaveDiagnostics(project.pages[app.activePageIndex]);
    marked('save:snapshot');
    const bytes = buildArchive(project, 'indented');
    marked('save:archive');
    await app.host.writeFile(path, bytes);
    marked('save:written');
    app.currentFilePath = path;
    addRecentFile(app, path, project.name);
    app.markSaved();
    app.showToast(MSG_SAVED);
    marked('save:done');
  } finally {
    app.isLoading = false;
  }
}

// ---- share ----

/** The folder of a file path: up to its last separator ("/" when the path has one, else "\"). */
export function folderOf(path: string): string {
  const sep = path.includes('/') ? '/' : '\\';
  return path.slice(0, Math.max(0, path.lastIndexOf(sep)));
}

export function shareProjectFile(app: FileOpsController): Promise<void> {
  return exclusive(app, 'shareProjectFile', async () => {
    if (!app.currentProject) {
      app.showToast('No project open');
      return;
    }
    if (app.currentFilePath !== null) {
      if (app.hasUnsavedChanges) await save(app);
    } else {
      await saveAs(app);
      if (app.currentFilePath === null) return;
    }
    const path = app.currentFilePath;
    try {
      await app.host.openWithSystem(folderOf(path));
      app.showToast(MSG_SHARE_OPENED);
    } catch {
      app.showToast(`📁 Saved at: ${path}`);
    }
  }).then(() => undefined);
}

// ---- recent files ----

export function addRecentFile(
  app: Pick<FileOpsController, 'storage' | 'recentFiles'>,
  path: string,
  name: string | undefined,
): void {
  app.recentFiles = addRecentEntry(app.storage, path, name, Date.now());
}
