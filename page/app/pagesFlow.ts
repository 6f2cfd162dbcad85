// The pages flow: which page of the project the canvas shows, and the page
// operations of the tabs and the palette (switch, add, delete, duplicate) and
// of the background button (remove the background with the page's shapes).
// Before a page is left or written, the canvas's shapes and size are taken back
// into its record (the snapshot rule). The functions take the controller
// through the few members they use; the bookkeeping rules themselves (ids,
// where the current page goes, how a copy is slotted in) are in model/project.ts.
//
// The project is held raw: a change of a page record where it stands is
// published by replacing `currentProject` with a copy that carries the records over.
import type { AskOptions } from '../host';
import { askOrNo } from './focus';
import type { Project, ProjectPage, Shape } from '../model';
import { blankPage, indexAfterRemoval, pageIdAt, pagesWithCopy, rememberCanvasSize } from '../model/project';

/** Loading a page resets the canvas's view without a zoom report; read it back this much later. */
export const ZOOM_READBACK_MS = 250;

/** The canvas operations the flow drives. */
export interface PagesCanvas {
  getAllShapes(): Shape[];
  getCanvasWidth(): number;
  getCanvasHeight(): number;
  loadPage(page: ProjectPage): void;
  getZoomLevel(): number;
  clearAllShapes(): void;
  clearBackground(): void;
}

/** The controller state and helpers the flow reads and writes. */
export interface PagesController {
  readonly canvasEditor: PagesCanvas | null;
  currentProject: Project | null;
  activePageIndex: number;
  /** the page the canvas shows */
  readonly currentPage: ProjectPage | null;
  selectedShape: Shape | null;
  showPropertiesPanel: boolean;
  zoomLevel: number;
  showToast(text: string): void;
  markDirty(): void;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  /** a timeout that the controller's tear-down cancels */
  later(ms: number, run: () => unknown): void;
}

/** Publishes a change made to a page record where it stands. */
export function touchProject(app: PagesController): void {
  if (app.currentProject) app.currentProject = { ...app.currentProject, pages: [...app.currentProject.pages] };
}

/**
 * Takes the current page's shapes and canvas size back from the canvas into
 * the project, before the page is left or written. Without a canvas nothing is taken.
 */
export function takeSnapshot(app: PagesController): void {
  const canvas = app.canvasEditor;
  const page = app.currentPage;
  if (!canvas || !page) return;
  page.shapes = canvas.getAllShapes();
  rememberCanvasSize(page, canvas.getCanvasWidth(), canvas.getCanvasHeight());
  touchProject(app);
}

/** Loads `page` into the canvas; the load resets the view, whose zoom is read back a little later. */
export function showOnCanvas(app: PagesController, page: ProjectPage): void {
  app.canvasEditor?.loadPage(page);
  app.later(ZOOM_READBACK_MS, () => {
    app.zoomLevel = app.canvasEditor?.getZoomLevel() ?? 100;
  });
}

export function switchPage(app: PagesController, index: number): void {
  const project = app.currentProject;
  if (!project || index === app.activePageIndex) return;
  const page = project.pages[index];
  if (!page) return;
  takeSnapshot(app);
  app.activePageIndex = index;
  app.selectedShape = null;
  app.showPropertiesPanel = false;
  showOnCanvas(app, page);
}

export function appendPage(app: PagesController): void {
  const project = app.currentProject;
  if (!project) return;
  takeSnapshot(app);
  const now = app.currentProject ?? project;
  const page = blankPage(pageIdAt(Date.now()), `Page ${now.pages.length + 1}`);
  app.currentProject = { ...now, pages: [...now.pages, page] };
  switchPage(app, app.currentProject.pages.length - 1);
  app.markDirty();
  app.showToast('New page added');
}

export async function removePage(app: PagesController, index: number): Promise<void> {
  const project = app.currentProject;
  if (!project || project.pages.length <= 1) {
    app.showToast('Cannot delete the only page');
    return;
  }
  const target = project.pages[index];
  if (!target) return;
  const yes = await askOrNo(app, `Delete "${target.name}"? This cannot be undone.`, {
    title: 'Delete Page',
    kind: 'warning',
  });
  if (!yes) return;
  // the question took a while: work on the project as it is now
  takeSnapshot(app);
  const now = app.currentProject;
  if (!now || now.pages.length <= 1 || !now.pages[index]) return;
  const pages = now.pages.filter((_, i) => i !== index);
  app.activePageIndex = indexAfterRemoval(index, app.activePageIndex, pages.length);
  app.currentProject = { ...now, pages };
  showOnCanvas(app, pages[app.activePageIndex]);
  app.markDirty();
  app.showToast('Page deleted');
}

export function duplicatePage(app: PagesController, index: number): void {
  const project = app.currentProject;
  if (!project || !project.pages[index]) return;
  takeSnapshot(app);
  const now = app.currentProject ?? project;
  const source = now.pages[index];
  app.currentProject = { ...now, pages: pagesWithCopy(now.pages, index, pageIdAt(Date.now())) };
  if (index < app.activePageIndex) app.activePageIndex += 1;
  app.markDirty();
  app.showToast(`Duplicated "${source.name}"`);
}

/** After a question: the current page loses its background picture, its shapes and its calibration. */
export async function removeBackground(app: PagesController): Promise<void> {
  if (!app.currentProject) return;
  const yes = await askOrNo(app, 'Remove background image and all shapes on this page?', {
    title: 'Remove Background',
    kind: 'warning',
  });
  if (!yes) return;
  const page = app.currentPage;
  if (!page) return;
  page.imageData = null;
  delete page.savedCanvasWidth;
  delete page.savedCanvasHeight;
  page.shapes = [];
  page.calibration = null;
  touchProject(app);
  app.canvasEditor?.clearAllShapes();
  app.canvasEditor?.clearBackground();
  app.selectedShape = null;
  app.showPropertiesPanel = false;
  app.markDirty();
  app.showToast('Background and shapes removed');
}
