import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST } from './harness';
import { appSuite, tabs, toastText } from './app-support';

const unsavedDot = (page: Page) => page.getByTitle('Unsaved changes');

/** Adds pages with "+" until there are `n`, then makes page `current` current by a click. */
async function pages(page: Page, n: number, current: number) {
  for (let i = 1; i < n; i++) await page.click('.page-tab-add');
  await page.locator('.page-tab').nth(current).click();
  expect((await tabs(page)).active).toBe(current);
}

const closeButton = (page: Page, index: number) => page.locator('.page-tab').nth(index).locator('.page-tab-close');

describe('page tabs and page operations', () => {
  const suite = appSuite(DIST);

  // The first page of a fresh browser loads and compiles the whole program's
  // scripts with nothing cached; on a heavily loaded machine that alone has
  // taken most of the minute every test gets.
  test(
    '"+" adds Page 2, makes it current, shows close buttons, the toast and the unsaved dot',
    { timeout: 120_000 },
    async () => {
      const app = await suite.open();
      const { page } = app;
      await page.click('.page-tab-add');
      expect(await tabs(page)).toEqual({ names: ['Page 1', 'Page 2'], active: 1 });
      expect(await page.locator('.page-tab-close').count()).toBe(2);
      expect(await closeButton(page, 0).getAttribute('title')).toBe('Delete page');
      expect(await toastText(page)).toBe('New page added');
      expect(await unsavedDot(page).count()).toBe(1);
    },
  );

  test.each([
    // pages, current, deleted, → names left, current afterwards
    [3, 1, 1, ['Page 1', 'Page 3'], 1],
    [3, 2, 2, ['Page 1', 'Page 2'], 1],
    [3, 2, 0, ['Page 2', 'Page 3'], 1],
  ])('%i pages, page %i current: "×" on %i answered Yes', async (n, current, del, names, active) => {
    const app = await suite.open({ dialogs: { ask: [true] } });
    const { page, host } = app;
    await pages(page, n, current);
    await closeButton(page, del).click();
    await expect.poll(() => tabs(page)).toEqual({ names, active });
    expect(host.dialogLog.map((d) => d.args)).toEqual([
      expect.objectContaining({
        message: `Delete "Page ${del + 1}"? This cannot be undone.`,
        title: 'Delete Page',
        kind: 'warning',
      }),
    ]);
    expect(await toastText(page)).toBe('Page deleted');
  });

  test('"×" answered No changes nothing and never switches to that tab', async () => {
    const app = await suite.open({ dialogs: { ask: [false] } });
    const { page, host } = app;
    await pages(page, 3, 2);
    await closeButton(page, 0).click();
    await expect.poll(() => host.dialogLog.length).toBe(1);
    await page.waitForTimeout(200);
    expect(await tabs(page)).toEqual({ names: ['Page 1', 'Page 2', 'Page 3'], active: 2 });
    expect(await toastText(page)).toBe('New page added');
  });

  test('deleting down to one page hides the close buttons again', async () => {
    const app = await suite.open({ dialogs: { ask: [true] } });
    const { page } = app;
    await pages(page, 2, 1);
    await closeButton(page, 1).click();
    await expect.poll(() => tabs(page)).toEqual({ names: ['Page 1'], active: 0 });
    expect(await page.locator('.page-tab-close').count()).toBe(0);
  });

  test('the context menu of tab 1 with page 3 current slots the copy in and keeps page 3 current', async () => {
    const app = await suite.open();
    const { page } = app;
    await pages(page, 3, 2);
    await page.locator('.page-tab').nth(0).click({ button: 'right' });
    expect(await tabs(page)).toEqual({ names: ['Page 1', 'Page 1 (Copy)', 'Page 2', 'Page 3'], active: 3 });
    expect(await toastText(page)).toBe('Duplicated "Page 1"');
  });

  test('after deletions an added page can repeat a name', async () => {
    const app = await suite.open({ dialogs: { ask: [true] } });
    const { page } = app;
    await pages(page, 3, 2);
    await closeButton(page, 0).click();
    await expect.poll(async () => (await tabs(page)).names.length).toBe(2);
    await page.click('.page-tab-add');
    expect((await tabs(page)).names).toEqual(['Page 2', 'Page 3', 'Page 3']);
  });

  test('Enter on a focused tab switches to it', async () => {
    const app = await suite.open();
    const { page } = app;
    await pages(page, 2, 1);
    // The page's focus nudges after a page load give the body the focus; on a
    // loaded machine one can land between the focus and the key, so the tab is
    // focused and Enter pressed again until the key reaches the focused tab.
    await expect
      .poll(
        async () => {
          await page.locator('.page-tab').nth(0).focus();
          await page.keyboard.press('Enter');
          return (await tabs(page)).active;
        },
        { timeout: 20_000 },
      )
      .toBe(0);
  });

  test('a second message replaces the first at once and stays a full 2000 ms', async () => {
    const app = await suite.open();
    const { page } = app;
    await page.click('.page-tab-add');
    expect(await toastText(page)).toBe('New page added');
    await page.waitForTimeout(1000);
    await page.locator('.page-tab').nth(0).click({ button: 'right' });
    expect(await toastText(page)).toBe('Duplicated "Page 1"');
    const shownAt = Date.now();
    // the first message's time is over 1000 ms from here; the second's is not
    await page.waitForTimeout(1500);
    expect(await page.locator('.toast').isVisible()).toBe(true);
    await page.locator('.toast').waitFor({ state: 'detached', timeout: 5000 });
    expect(Date.now() - shownAt).toBeGreaterThanOrEqual(1900);
    expect(await page.locator('.toast').count()).toBe(0);
  });

  test.each([
    // pointer positions in the 1200 px window → tool panel open, layer panel open
    [[20], true, false],
    [[21], false, false],
    [[20, 200], true, false],
    [[20, 201], false, false],
    [[1180], false, true],
    [[1179], false, false],
    [[1180, 920], false, true],
    [[1180, 919], false, false],
  ])('pointer at x = %j: tool panel %s, layer panel %s', async (xs, left, right) => {
    const app = await suite.open();
    const { page } = app;
    await page.mouse.move(600, 300);
    for (const x of xs) await page.mouse.move(x, 300);
    const open = (sel: string) => page.locator(sel).evaluate((e) => e.classList.contains('open'));
    expect(await open('.tool-panel')).toBe(left);
    expect(await open('.layer-panel')).toBe(right);
  });
});
