// The print dialog's opening, the print area, the dialog's outputs and the
// quick exports. The functions take the controller through the few members
// they use, so a test can hand them a fake.
import type { PixelRect, PrintPreviews, PrintRequest, Shape } from '../model';
import { notYet } from '../app/pending';

/** The controller state and helpers the print and export flows read and write. */
export interface ExportController {
  printModalOpen: boolean;
  printPreviews: PrintPreviews;
  definedArea: PixelRect | null;
  isSelectingArea: boolean;
  selectedShape: Shape | null;
  showPropertiesPanel: boolean;
  showToast(text: string): void;
  refocusAfterDialog(): Promise<void>;
}

export async function openPrintDialog(app: ExportController): Promise<void> {
  notYet('openPrintDialog');
}

export function startDefineArea(app: ExportController): void {
  notYet('startDefineArea');
}

export async function handlePrintExecute(app: ExportController, request: PrintRequest): Promise<void> {
  notYet('handlePrintExecute');
}

export async function quickExportPDF(app: ExportController): Promise<void> {
  notYet('quickExportPDF');
}

export async function quickExportPNG(app: ExportController): Promise<void> {
  notYet('quickExportPNG');
}

export async function quickExportCSV(app: ExportController): Promise<void> {
  notYet('quickExportCSV');
}

export async function quickExportRegion(app: ExportController): Promise<void> {
  notYet('quickExportRegion');
}
