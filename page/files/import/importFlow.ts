// The import of a background (PDF, PNG or JPEG) into the current page. The
// functions take the controller through the few members they use, so a test
// can hand them a fake.
import type { ProjectPage } from '../../model';
import { notYet } from '../../app/pending';

/** The controller state and helpers the import reads and writes. */
export interface ImportController {
  readonly currentPage: ProjectPage | null;
  isLoading: boolean;
  loadingMessage: string;
  markDirty(): void;
  showToast(text: string): void;
  refocusAfterDialog(): Promise<void>;
}

export async function importFile(app: ImportController): Promise<void> {
  notYet('importFile');
}
