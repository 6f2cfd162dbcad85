// The file operations: a new project, opening a project file or a recent one,
// saving, saving under a new name, sharing the file, and the recent-file list's
// update. The functions take the controller through the few members they use,
// so a test can hand them a fake.
import type { Project, ProjectPage, Shape } from '../model';
import type { AskOptions } from '../app/focus';
import { notYet } from '../app/pending';
import { defaultProject } from '../app/pages';

/** The controller state and helpers the file operations read and write. */
export interface FileOpsController {
  currentProject: Project | null;
  activePageIndex: number;
  currentFilePath: string | null;
  hasUnsavedChanges: boolean;
  selectedShape: Shape | null;
  showPropertiesPanel: boolean;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  saveProject(): Promise<void>;
  /** resolves once the view shows the current state (the canvas exists then) */
  viewUpdated(): Promise<void>;
  /** loads a page into the canvas and reads its zoom back a little later */
  showOnCanvas(page: ProjectPage): void;
  markSaved(): void;
  showToast(text: string): void;
}

export const MSG_NEW_PROJECT = 'New project created';

export async function newProject(app: FileOpsController): Promise<void> {
  if (app.hasUnsavedChanges) {
    let yes: boolean;
    try {
      yes = await app.askAndRefocus('You have unsaved changes. Save before creating a new project?', {
        title: 'Unsaved Changes',
        type: 'warning',
      });
    } catch (err) {
      // without an answer the unsaved work is kept
      console.warn('[App] Question failed:', err);
      return;
    }
    if (yes) await app.saveProject();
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
}

export async function openProject(app: FileOpsController): Promise<void> {
  notYet('openProject');
}

export async function openRecentProject(app: FileOpsController, path: string): Promise<void> {
  notYet('openRecentProject');
}

export async function saveProject(app: FileOpsController): Promise<void> {
  notYet('saveProject');
}

export async function saveProjectAs(app: FileOpsController): Promise<void> {
  notYet('saveProjectAs');
}

export async function writeProject(app: FileOpsController, path: string): Promise<void> {
  notYet('writeProject');
}

export async function shareProjectFile(app: FileOpsController): Promise<void> {
  notYet('shareProjectFile');
}

export function addRecentFile(app: FileOpsController, path: string, name: string): void {
  notYet('addRecentFile');
}
