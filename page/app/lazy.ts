// The parts of the page that start-up does not show: the dialogs, the
// properties panel, the help sheet, the command palette, the import, print
// and export flows, and the project file's reader and writer. Each is its own script file, fetched the first time
// it is needed, so that the start script is small and the page paints sooner.
// Once the page has painted, they are all fetched in the background, so that
// a first use normally finds its part loaded already.
/** A part of the page loaded on first use: call it for the part; `now` holds it once it is loaded. */
export interface Lazy<M> {
  (): Promise<M>;
  readonly now: M | null;
}

export function lazy<M>(load: () => Promise<M>): Lazy<M> {
  let loading: Promise<M> | null = null;
  let now: M | null = null;
  const get = (): Promise<M> =>
    (loading ??= load().then(
      (m) => (now = m),
      (err: unknown) => {
        loading = null; // a later use tries again
        throw err;
      },
    ));
  return Object.defineProperty(get, 'now', { get: () => now }) as Lazy<M>;
}

/** Runs `use` with the part: at once when it is loaded, else as soon as it is. */
export function withPart<M>(part: Lazy<M>, use: (m: M) => void): void {
  if (part.now) use(part.now);
  else part().then(use, (err: unknown) => console.error('[Page] A part of the page could not be loaded:', err));
}

export const exportFlows = lazy(() => import('../output/exportFlows'));
export const importFlow = lazy(() => import('../files/import/importFlow'));
const archive = lazy(() => import('../files/archive'));
const zip = lazy(() => import('../files/zip'));

export const views = {
  printModal: lazy(() => import('../output/PrintModal.svelte')),
  calibrationModal: lazy(() => import('../panels/CalibrationModal.svelte')),
  propertiesPanel: lazy(() => import('../panels/PropertiesPanel.svelte')),
  commandPalette: lazy(() => import('./CommandPalette.svelte')),
  helpSheet: lazy(() => import('./HelpSheet.svelte')),
};

const everyPart: readonly Lazy<unknown>[] = [exportFlows, importFlow, archive, zip, ...Object.values(views)];

/**
 * Fetches every part once the page has painted: the frame callback runs just
 * before the first paint, the timeout it sets after it.
 */
export function loadPartsAfterFirstPaint(win: Window = window): void {
  win.requestAnimationFrame(() => {
    win.setTimeout(() => {
      for (const part of everyPart) part().catch(() => {});
    }, 0);
  });
}
