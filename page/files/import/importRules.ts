// The fixed parts of importing a background: the dialog's filters, the size
// limits, the choice of branch by the file's name, the texts shown, and the
// page records a rendered PDF gives. Plain values only, so the flow's rules can
// be checked without a browser.
import type { PdfPageImage, ProjectPage } from '../../model';
import { rememberCanvasSize } from '../../model/project';
import type { FileFilter } from '../../host';

export const IMPORT_FILTERS: FileFilter[] = [
  { name: 'Images & PDFs', extensions: ['png', 'jpg', 'jpeg', 'pdf', 'dxf'] },
  { name: 'All Files', extensions: ['*'] },
];

/** The largest file imported: 50 MiB. A file of exactly this size passes. */
export const MAX_IMPORT_BYTES = 50 * 1024 * 1024;

export const MSG_IMPORTING = 'Importing...';
export const MSG_EMPTY = 'Error: File is empty';
export const MSG_TOO_LARGE = 'File too large (max 50MB)';
export const MSG_DXF = 'DXF support coming soon';
export const MSG_NO_PDF_PAGES = 'Error: Could not read PDF pages';
export const MSG_PDF_ONE_PAGE = 'PDF loaded: 1 page';
export const MSG_PDF_FAILED = 'Failed to load PDF. Please try a different file.';
export const MSG_QUESTION_FAILED = 'Invalid PDF file';
export const MSG_NOT_A_PICTURE = 'Import error: The file is not a picture that can be shown';
export const PDF_QUESTION_TITLE = 'Multi-page PDF';

export const pdfAllPagesMessage = (n: number): string => `PDF: ${n} pages imported`;
export const pdfFirstPageMessage = (n: number): string => `PDF: page 1 of ${n} loaded`;
export const pdfErrorMessage = (text: string): string => `Error loading PDF: ${text}`;
export const importErrorMessage = (text: string): string => `Import error: ${text}`;
export const fileErrorMessage = (text: string): string => `File error: ${text}`;
export const multiPageQuestion = (n: number): string =>
  `PDF has ${n} pages. Import ALL pages as separate project pages? (No = import only page 1)`;

export type ImportBranch = 'pdf' | 'dxf' | 'picture';

/** The branch a chosen file takes, by the ending of its path in any case. */
export function importBranch(path: string): ImportBranch {
  const lower = path.toLowerCase();
  if (lower.endsWith('.pdf')) return 'pdf';
  if (lower.endsWith('.dxf')) return 'dxf';
  return 'picture';
}

/** The message that refuses a file of `size` bytes, or null when it may be imported. */
export function sizeRefusal(size: number): string | null {
  if (size === 0) return MSG_EMPTY;
  if (size > MAX_IMPORT_BYTES) return MSG_TOO_LARGE;
  return null;
}

/** The current page takes a rendered PDF page as its background; its original size stays. */
export function takePdfPage(page: ProjectPage, image: PdfPageImage, canvasWidth: number, canvasHeight: number): void {
  page.imageData = image.imageData;
  page.width = image.width;
  page.height = image.height;
  rememberCanvasSize(page, canvasWidth, canvasHeight);
}

/** The name the current page gets when every page of a PDF is imported. */
export function nameForFirstPdfPage(name: string): string {
  return name === 'Page 1' ? 'PDF Page 1' : name;
}

/** The pages added for the rendered pages after the first, in order. */
export function pagesForFurtherPdfPages(images: readonly PdfPageImage[], nowMs: number): ProjectPage[] {
  return images.slice(1).map((image, i) => {
    const k = i + 1;
    return {
      id: `page-pdf-${nowMs}-${k}`,
      name: `PDF Page ${k + 1}`,
      imageData: image.imageData,
      calibration: null,
      shapes: [],
      width: image.width,
      height: image.height,
    };
  });
}

/** The text of a failure, as the messages show it. */
export function failureText(err: unknown): string {
  if (err instanceof Error) return err.message;
  return String(err);
}
