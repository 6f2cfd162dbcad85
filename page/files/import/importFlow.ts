// The import of a page background: a PDF (each of its pages a PNG picture,
// optionally one project page per PDF page) or a picture file, put under the
// current page. The page's shapes and calibration stay as they are.
import type { PdfPageImage, Project, ProjectPage } from '../../model';
import { rememberCanvasSize } from '../../model/project';
import { openDialog, readFile, type AskOptions, type FileFilter } from '../../host';
import { loadPDF } from './pdfRaster';
import { bytesToDataUrl, pictureSize } from './pictureFile';
import {
  failureText,
  fileErrorMessage,
  IMPORT_FILTERS,
  importBranch,
  importErrorMessage,
  MSG_DXF,
  MSG_IMPORTING,
  MSG_NO_PDF_PAGES,
  MSG_NOT_A_PICTURE,
  MSG_PDF_ONE_PAGE,
  MSG_QUESTION_FAILED,
  multiPageQuestion,
  nameForFirstPdfPage,
  pagesForFurtherPdfPages,
  PDF_QUESTION_TITLE,
  pdfAllPagesMessage,
  pdfErrorMessage,
  pdfFirstPageMessage,
  sizeRefusal,
  takePdfPage,
} from './importRules';

/** The canvas operations the import uses. */
export interface ImportCanvas {
  loadPDFPage(dataUrl: string): void;
  loadImage(dataUrl: string): void;
  getCanvasWidth(): number;
  getCanvasHeight(): number;
}

/** The controller state and helpers the import reads and writes. */
export interface ImportController {
  currentProject: Project | null;
  readonly currentPage: ProjectPage | null;
  canvasEditor: ImportCanvas | null;
  isLoading: boolean;
  loadingMessage: string;
  showToast(text: string): void;
  markDirty(): void;
  refocusAfterDialog(): Promise<void>;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
}

/** The host services and the page's own decoders the import needs. */
export interface ImportServices {
  openDialog(options: { filters: FileFilter[] }): Promise<string | string[] | null>;
  readFile(path: string): Promise<Uint8Array>;
  loadPDF(bytes: Uint8Array): Promise<PdfPageImage[]>;
  bytesToDataUrl(bytes: Uint8Array): Promise<string>;
  pictureSize(bytes: Uint8Array): Promise<{ width: number; height: number }>;
  now(): number;
}

/** The page's own: the host's dialog and file read, the rasteriser (loaded at first use), the picture decoder. */
export const pageImportServices: ImportServices = {
  openDialog,
  readFile,
  loadPDF,
  bytesToDataUrl,
  pictureSize,
  now: () => Date.now(),
};

/** Runs the whole import: dialog, checks, then the PDF, DXF or picture branch. */
export async function importFile(app: ImportController, services: ImportServices = pageImportServices): Promise<void> {
  let path: string | string[] | null;
  try {
    path = await services.openDialog({ filters: IMPORT_FILTERS });
    await app.refocusAfterDialog();
  } catch (err) {
    app.showToast(fileErrorMessage(failureText(err)));
    return;
  }
  if (typeof path !== 'string') return;

  app.loadingMessage = MSG_IMPORTING;
  app.isLoading = true;
  try {
    const bytes = await services.readFile(path);
    const refusal = sizeRefusal(bytes.length);
    if (refusal) {
      app.showToast(refusal);
      return;
    }
    const branch = importBranch(path);
    if (branch === 'pdf') await importPdf(app, services, bytes);
    else if (branch === 'dxf') app.showToast(MSG_DXF);
    else await importPicture(app, services, bytes);
  } catch (err) {
    app.showToast(importErrorMessage(failureText(err)));
  } finally {
    app.isLoading = false;
  }
}

/** Replaces the project by a copy with a new page list, so that every view refreshes. */
function publish(app: ImportController, pages: ProjectPage[]): void {
  if (app.currentProject) app.currentProject = { ...app.currentProject, pages };
}

async function importPdf(app: ImportController, services: ImportServices, bytes: Uint8Array): Promise<void> {
  try {
    const images = await services.loadPDF(bytes);
    const page = app.currentPage;
    if (images.length === 0 || !app.currentProject || !page) {
      app.showToast(MSG_NO_PDF_PAGES);
      return;
    }
    const first = images[0];
    let allPages = false;
    if (images.length > 1) {
      try {
        allPages = await app.askAndRefocus(multiPageQuestion(images.length), {
          title: PDF_QUESTION_TITLE,
          kind: 'info',
        });
      } catch {
        app.showToast(pdfErrorMessage(MSG_QUESTION_FAILED));
        return;
      }
    }
    // the question took a while: the page the user sees now takes the picture
    const target = app.currentPage ?? page;
    const canvas = app.canvasEditor;
    takePdfPage(target, first, canvas?.getCanvasWidth() ?? 0, canvas?.getCanvasHeight() ?? 0);
    const pages = app.currentProject?.pages ?? [];
    if (allPages) {
      // a renamed page is a new record, so that views keyed on the record show the name
      const renamed = { ...target, name: nameForFirstPdfPage(target.name) };
      const kept = pages.map((p) => (p === target ? renamed : p));
      publish(app, [...kept, ...pagesForFurtherPdfPages(images, services.now())]);
    } else {
      publish(app, [...pages]);
    }
    canvas?.loadPDFPage(first.imageData);
    app.markDirty();
    if (images.length === 1) app.showToast(MSG_PDF_ONE_PAGE);
    else if (allPages) app.showToast(pdfAllPagesMessage(images.length));
    else app.showToast(pdfFirstPageMessage(images.length));
  } catch (err) {
    app.showToast(pdfErrorMessage(failureText(err)));
  }
}

/**
 * A picture keeps its own bytes. The page takes it only once it has decoded:
 * a file that is no picture leaves background, sizes and the unsaved mark as
 * they were, and the user is told.
 */
async function importPicture(app: ImportController, services: ImportServices, bytes: Uint8Array): Promise<void> {
  const reading = services.bytesToDataUrl(bytes);
  // the busy layer goes as soon as reading has begun
  app.isLoading = false;
  const decoding = services.pictureSize(bytes).then(
    (size) => size,
    (err: unknown) => {
      console.warn('[Import] The file is not a picture:', err);
      return null;
    },
  );
  const dataUrl = await reading;
  const size = await decoding;
  if (!size) {
    app.showToast(MSG_NOT_A_PICTURE);
    return;
  }
  const page = app.currentPage;
  if (!app.currentProject || !page) return;
  const canvas = app.canvasEditor;
  page.imageData = dataUrl;
  rememberCanvasSize(page, canvas?.getCanvasWidth() ?? 0, canvas?.getCanvasHeight() ?? 0);
  page.width = size.width;
  page.height = size.height;
  page.originalWidth = size.width;
  page.originalHeight = size.height;
  publish(app, [...app.currentProject.pages]);
  canvas?.loadImage(dataUrl);
  app.markDirty();
}
