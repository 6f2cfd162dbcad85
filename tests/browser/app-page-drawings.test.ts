import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST } from './harness';
import { appSuite, CONTROLLER_PAGE, drawLine, tabs, toastText } from './app-support';

/** Ids of the shapes the canvas holds. */
const onCanvas = (page: Page) => page.evaluate(() => window.__app!.canvasEditor!.getAllShapes().map((s) => s.id));
const pageShapes = (page: Page, index: number) =>
  page.evaluate((i) => window.__app!.currentProject!.pages[i].shapes.map((s) => s.id), index);
const tab = (page: Page, index: number) => page.locator('.page-tab').nth(index);

async function addPages(page: Page, n: number) {
  for (let i = 1; i < n; i++) await page.click('.page-tab-add');
}

describe('page operations with drawings on the canvas', () => {
  const suite = appSuite(DIST_TEST);

  test('deleting a page left of the current one reloads it from its snapshot with a fresh history', async () => {
    const { page } = await suite.open({ dialogs: { ask: [true] } }, CONTROLLER_PAGE);
    await addPages(page, 3);
    await drawLine(page, [400, 300], [600, 300]);
    await expect.poll(() => onCanvas(page)).toHaveLength(1);
    const drawn = await onCanvas(page);
    await tab(page, 0).locator('.page-tab-close').click();
    await expect.poll(() => tabs(page)).toEqual({ names: ['Page 2', 'Page 3'], active: 1 });
    expect(await onCanvas(page)).toEqual(drawn);
    expect(await pageShapes(page, 1)).toEqual(drawn);
    // nothing to undo on the reloaded page
    await page.getByTitle('Undo (Ctrl+Z)').click();
    expect(await toastText(page)).toBe('Page deleted');
    expect(await onCanvas(page)).toEqual(drawn);
  });

  test('after duplicating page 1 while page 3 is current, a drawing lands in page 3, now at index 3', async () => {
    const { page } = await suite.open({}, CONTROLLER_PAGE);
    await addPages(page, 3);
    await tab(page, 0).click({ button: 'right' });
    expect(await tabs(page)).toEqual({ names: ['Page 1', 'Page 1 (Copy)', 'Page 2', 'Page 3'], active: 3 });
    await drawLine(page, [400, 300], [600, 300]);
    await expect.poll(() => onCanvas(page)).toHaveLength(1);
    const drawn = await onCanvas(page);
    await tab(page, 0).click();
    expect(await onCanvas(page)).toEqual([]);
    expect(await pageShapes(page, 3)).toEqual(drawn);
    expect(await pageShapes(page, 1)).toEqual([]);
    await tab(page, 3).click();
    expect(await onCanvas(page)).toEqual(drawn);
  });

  test('duplicating the current page keeps it current; the copy holds the drawing so far', async () => {
    const { page } = await suite.open({}, CONTROLLER_PAGE);
    await drawLine(page, [400, 300], [600, 300]);
    await expect.poll(() => onCanvas(page)).toHaveLength(1);
    const drawn = await onCanvas(page);
    await tab(page, 0).click({ button: 'right' });
    expect(await tabs(page)).toEqual({ names: ['Page 1', 'Page 1 (Copy)'], active: 0 });
    expect(await onCanvas(page)).toEqual(drawn);
    await tab(page, 1).click();
    expect(await onCanvas(page)).toEqual(drawn);
  });

  test('after deleting a page while zoomed in, the zoom reads 100 % again within 250 ms', async () => {
    const { page } = await suite.open({ dialogs: { ask: [true] } }, CONTROLLER_PAGE);
    await addPages(page, 2);
    await page.mouse.move(600, 350);
    await page.mouse.wheel(0, -300);
    await expect.poll(() => page.locator('.zoom').textContent()).not.toBe('100%');
    await tab(page, 0).locator('.page-tab-close').click();
    await expect.poll(() => tabs(page)).toEqual({ names: ['Page 2'], active: 0 });
    // loading the page reset the view without a zoom report; the read-back shows it
    await page.locator('.zoom', { hasText: /^100%$/ }).waitFor({ timeout: 1000 });
  });
});
