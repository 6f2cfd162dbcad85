// Pure rules behind the project's page and shape bookkeeping: the records a
// new project and a new page start from, where the current page goes after a
// deletion, how a duplicate is slotted in, and how shape records from the
// canvas are merged into a page. No state and no canvas here.
import type { Project, ProjectPage, Shape } from './types';

export const BLANK_PAGE_WIDTH = 1920;
export const BLANK_PAGE_HEIGHT = 1080;

/** A page without background, calibration or shapes. */
export function blankPage(id: string, name: string): ProjectPage {
  return {
    id,
    name,
    imageData: null,
    calibration: null,
    shapes: [],
    width: BLANK_PAGE_WIDTH,
    height: BLANK_PAGE_HEIGHT,
  };
}

/** The one-page project that New Project starts. */
export function defaultProject(): Project {
  return {
    version: '1.0.0',
    name: 'Untitled Project',
    pages: [blankPage('page-1', 'Page 1')],
    settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
  };
}

/** Id of a page added or duplicated at time `now` (milliseconds). */
export function pageIdAt(now: number): string {
  return `page-${now}`;
}

/**
 * The current index once the page at `removed` is gone and `newCount` pages are
 * left: pages to the left shift the current one down; deleting the current page
 * shows the one that followed it, or the new last page.
 */
export function indexAfterRemoval(removed: number, active: number, newCount: number): number {
  if (removed < active) return active - 1;
  if (removed === active) return Math.min(active, newCount - 1);
  return active;
}

/**
 * The page list with a deep copy of the page at `index` right after it. The
 * copy keeps the shape ids, background, calibration and sizes of its source.
 */
export function pagesWithCopy(pages: ProjectPage[], index: number, copyId: string): ProjectPage[] {
  const source = pages[index];
  const copy: ProjectPage = { ...structuredClone(source), id: copyId, name: `${source.name} (Copy)` };
  return [...pages.slice(0, index + 1), copy, ...pages.slice(index + 1)];
}

/**
 * A new shape list with `shape` (as a shallow copy) in place of the record with
 * its id, or on top when no record has it. Returns the list and the copy.
 */
export function mergeShape(shapes: Shape[], shape: Shape): { shapes: Shape[]; merged: Shape } {
  const merged = { ...shape };
  const at = shapes.findIndex((s) => s.id === shape.id);
  const next = at < 0 ? [...shapes, merged] : shapes.map((s, i) => (i === at ? merged : s));
  return { shapes: next, merged };
}

/** The page's records in the order of `order` (bottom first); unknown ids are skipped. */
export function shapesInOrder(shapes: Shape[], order: string[]): Shape[] {
  const byId = new Map(shapes.map((s) => [s.id, s]));
  return order.flatMap((id) => {
    const s = byId.get(id);
    return s ? [s] : [];
  });
}

/** The canvas size a page remembers its shapes at; a size the canvas reports as 0 is left out. */
export function rememberCanvasSize(page: ProjectPage, width: number, height: number): void {
  if (width) page.savedCanvasWidth = width;
  else delete page.savedCanvasWidth;
  if (height) page.savedCanvasHeight = height;
  else delete page.savedCanvasHeight;
}
