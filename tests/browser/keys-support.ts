// Shared steps of the keyboard, palette and help tests: the whole program on
// the controller test page with its console collected, the controller's state
// in brief, the canvas's pixels, and the check that a flow was reached.
import { expect } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST } from './harness';
import { appSuite, CONTROLLER_PAGE, surfacePixel, type AppPage } from './app-support';

export { surfacePixel as pixel };

export interface App extends AppPage {
  logs: string[];
}

/** One browser for the tests of a describe block; `open` gives the program with its controller up. */
export function keysSuite(): { open(): Promise<App> } {
  const suite = appSuite(DIST_TEST);
  return { open: () => openApp(suite) };
}

async function openApp(suite: ReturnType<typeof appSuite>): Promise<App> {
  const app = await suite.open({}, CONTROLLER_PAGE);
  const logs: string[] = [];
  app.page.on('console', (m) => logs.push(m.text()));
  // start-up is over once its toast was set: the project exists and the canvas shows page 1
  await app.page.waitForFunction(() => window.__app?.canvasEditor != null && window.__app.toastMessage !== '');
  // the pointer rests in the middle, away from the edges that open the side panels
  await app.page.mouse.move(600, 400);
  return { ...app, logs };
}

export const state = (page: Page) =>
  page.evaluate(() => {
    const ctl = window.__app!;
    return {
      tool: ctl.currentTool,
      palette: ctl.commandPaletteOpen,
      help: ctl.helpOpen,
      shapes: ctl.currentPage!.shapes.length,
      pages: ctl.currentProject!.pages.length,
      unsaved: ctl.hasUnsavedChanges,
      selected: ctl.selectedShape?.id ?? null,
    };
  });

export const isBackground = ([r, g, b]: number[]) => r === 34 && g === 34 && b === 34;

/** A flow reached: its name in the console (a stand-in), a host dialog, or a dialog of the page. */
export async function reached(app: App, handler: string, dialogsBefore: number) {
  await expect
    .poll(
      async () =>
        app.logs.some((l) => l.includes(handler)) ||
        app.host.dialogLog.length > dialogsBefore ||
        (await app.page.locator('[role="dialog"]').count()) > 0,
    )
    .toBe(true);
}

/** A text field of the page's own, visible and focused (as the properties panel's label field is). */
export async function focusField(page: Page) {
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.id = 'probe-field';
    input.style.cssText = 'position:fixed;left:400px;top:20px;width:200px;z-index:50000';
    document.body.appendChild(input);
    input.focus();
  });
}

/** The latest toast message (kept after the toast has gone, so a slow run still reads it). */
export const message = (page: Page) => page.evaluate(() => window.__app!.toastMessage);

/**
 * Selects the page's first shape as the layer panel does. The canvas leaves a
 * new shape selected without reporting it, so the selection is cleared first
 * with a click on empty canvas.
 */
export async function selectFirst(page: Page): Promise<string> {
  await page.mouse.click(600, 650);
  const id = await page.evaluate(() => {
    const ctl = window.__app!;
    const id = ctl.currentPage!.shapes[0]!.id;
    ctl.canvasEditor!.selectShape(id);
    return id;
  });
  await expect.poll(() => page.evaluate(() => window.__app!.selectedShape?.id ?? null)).toBe(id);
  return id;
}
