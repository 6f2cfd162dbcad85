// Shared steps of the application's browser tests: a page of the built
// program with the fake host installed and its problems watched.
import type { Page } from 'playwright-core';
import type { Shape } from '../../page/model';
import { calibration, line } from './canvas-page';
import { installFakeHost, type FakeHost, type FakeHostOptions } from './fakehost';
import { pageSuite, watchProblems, type PageProblems, type Session } from './harness';

export interface AppPage {
  page: Page;
  host: FakeHost;
  problems: PageProblems;
  close(): Promise<void>;
}

/**
 * Records, in `window.__toastsSeen`, the text of every toast the page shows.
 * A toast lives 2 s; on a loaded machine a test's next look can come later
 * than that, so tests that wait for one ask this log instead of the screen.
 */
const TOAST_LOG = `
  window.__toastsSeen = [];
  new MutationObserver(() => {
    const toast = document.querySelector('.toast');
    const text = toast && toast.textContent;
    const seen = window.__toastsSeen;
    if (text && seen[seen.length - 1] !== text) seen.push(text);
  }).observe(document, { subtree: true, childList: true, characterData: true });`;

/** Every toast text the page has shown, in order (a text shown twice in a row counts once). */
export function toastsSeen(page: Page): Promise<string[]> {
  return page.evaluate(() => (window as unknown as { __toastsSeen: string[] }).__toastsSeen);
}

/** Waits until the page has shown a toast with `text` (also one already gone). */
export async function waitForToastSeen(page: Page, text: string, timeout = 60_000): Promise<void> {
  await page.waitForFunction(
    (t) => (window as unknown as { __toastsSeen?: string[] }).__toastsSeen?.includes(t) ?? false,
    text,
    { timeout },
  );
}

/** Opens `path` of the session's server with a fake host and waits for the first page tab. */
export async function openApp(session: Session, opts: FakeHostOptions = {}, path = '/'): Promise<AppPage> {
  const page = await session.context.newPage();
  const problems = await watchProblems(page);
  const host = await installFakeHost(page, opts);
  await page.addInitScript(TOAST_LOG);
  await page.goto(session.server.url + path);
  await page.waitForSelector('.page-tab');
  // Every start ends with the new project's toast; a test that acted before it would race the
  // start-up's own page load (a loaded machine can take seconds). A page that never shows it is
  // left to the test's own checks.
  await waitForToastSeen(page, 'New project created', 30_000).catch(() => undefined);
  return {
    page,
    host,
    problems,
    async close() {
      await page.close();
      await host.dispose();
    },
  };
}

/** The names on the page tabs, in order, and which tab is marked current. */
export async function tabs(page: Page): Promise<{ names: string[]; active: number }> {
  return page.$$eval('.page-tab', (els) => ({
    names: els.map((e) => e.querySelector('.page-tab-name')?.textContent ?? ''),
    active: els.findIndex((e) => e.classList.contains('active')),
  }));
}

export async function toastText(page: Page): Promise<string | null> {
  return page
    .locator('.toast')
    .textContent({ timeout: 1000 })
    .catch(() => null);
}

/**
 * One browser and server for the tests of a describe block, serving `dir`;
 * each test opens the application with `open` (see pageSuite).
 */
export function appSuite(dir: string): { open(opts?: FakeHostOptions, path?: string): Promise<AppPage> } {
  return pageSuite(dir, openApp);
}

/** The test page that mounts the whole application and hands its controller over as window.__app. */
export const CONTROLLER_PAGE = '/app-controller.html';

/**
 * Puts a one-page project on screen as an opened project would be: the page
 * record in the project and the canvas loaded from it (one saved history
 * step), with two lines from (300, y) to (700, y) at y = 200 and 300, and
 * optionally a white 400 x 300 picture and a calibration of 10 px per metre.
 * `shapes`, when given, stand there instead of the two lines. The mark is
 * clean afterwards. Needs CONTROLLER_PAGE.
 */
export async function showPage(
  app: AppPage,
  opts: { picture: boolean; calibrated: boolean; shapes?: Shape[] },
): Promise<void> {
  const scale = opts.calibrated ? 10 : 1;
  const shown = {
    picture: opts.picture,
    pageCalibration: opts.calibrated ? calibration(10) : null,
    shapes: opts.shapes ?? [projectLine('shape_1_a', 200, 400 / scale), projectLine('shape_1_b', 300, 400 / scale)],
  };
  await app.page.evaluate(async ({ picture, pageCalibration, shapes }) => {
    const ctl = window.__app!;
    const c = document.createElement('canvas');
    c.width = 400;
    c.height = 300;
    const g = c.getContext('2d')!;
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, 400, 300);
    const page = {
      ...ctl.currentPage!,
      imageData: picture ? c.toDataURL('image/png') : null,
      calibration: pageCalibration,
      shapes,
      ...(picture ? { originalWidth: 400, originalHeight: 300 } : {}),
    };
    ctl.currentProject = { ...ctl.currentProject!, pages: [page] };
    const loaded = new Promise<void>((ok) => {
      const check = () => (ctl.isLoading ? setTimeout(check, 20) : ok());
      ctl.isLoading = true;
      check();
    });
    ctl.canvasEditor!.loadPage(page);
    await loaded;
    // the canvas draws what it loaded at its next frame: tests read its pixels after that
    await new Promise((drawn) => requestAnimationFrame(() => requestAnimationFrame(drawn)));
    ctl.takeSnapshot();
    ctl.hasUnsavedChanges = false;
  }, shown);
}

/**
 * A line from (300, y) to (700, y) as an opened project holds it: no fill,
 * created and updated at 1 ms, `length` (and `measurement`) in the page's unit.
 */
export function projectLine(id: string, y: number, length: number): Shape {
  return line(
    id,
    { x: 300, y },
    { x: 700, y },
    { fillColor: 'transparent', createdAt: 1, updatedAt: 1, length, measurement: length },
  );
}

/** Waits until the tool panel shows the tool whose title starts with `name` as the current one. */
function toolShown(page: Page, name: string, timeout: number): Promise<boolean> {
  return page
    .waitForFunction((t) => document.querySelector(`.tool-btn.active[title^="${t}"]`) !== null, name, { timeout })
    .then(
      () => true,
      () => false,
    );
}

/**
 * Picks the line tool on the tool panel (opened at the left edge) and drags a
 * line. The press waits until the line tool is the current one: a click that
 * reaches the panel while it still slides in can miss its button, and a drag
 * with the select tool draws nothing. Returns once the line is finished (the
 * tool is back to select).
 */
export async function drawLine(page: Page, from: [number, number], to: [number, number]) {
  for (let tries = 0; ; tries++) {
    await page.mouse.move(10, 300);
    await page.getByTitle('Line (L)').click();
    if (await toolShown(page, 'Line', 5000)) break;
    if (tries === 2) throw new Error('the line tool did not become the current tool');
  }
  await page.mouse.move(...from, { steps: 4 });
  await page.mouse.down();
  await page.mouse.move(...to, { steps: 8 });
  await page.mouse.up();
  if (!(await toolShown(page, 'Select', 30_000))) throw new Error('the line was not finished');
}

/** Calibrates the current page through the status bar, two clicks and the dialog (10 m). */
export async function calibrate(page: Page, a: [number, number], b: [number, number]) {
  await page.getByTitle('Calibrate Scale').click();
  await page.mouse.click(...a);
  await page.mouse.click(...b);
  await page.getByText('Apply Calibration').click();
  await page.getByText('Scale calibrated').waitFor();
}

/** The colour [r, g, b] the drawing surface shows at canvas pixel (x, y). */
export function surfacePixel(page: Page, x: number, y: number): Promise<number[]> {
  return page.evaluate(
    ([x, y]) => {
      const canvases = [...document.querySelectorAll<HTMLCanvasElement>('.canvas-container canvas')];
      const surface = canvases.find((c) => c.classList.contains('lower-canvas')) ?? canvases[0]!;
      const ratio = surface.width / surface.getBoundingClientRect().width;
      const data = surface.getContext('2d')!.getImageData(Math.floor(x! * ratio), Math.floor(y! * ratio), 1, 1).data;
      return [data[0]!, data[1]!, data[2]!];
    },
    [x, y],
  );
}
