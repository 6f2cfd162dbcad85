import { describe, expect, test } from 'vitest';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { DIST } from './harness';
import { appSuite, tabs, toastsSeen, waitForToastSeen } from './app-support';

describe('start-up of the program page', () => {
  const suite = appSuite(DIST);

  test('one tab "Page 1" without close button, no unsaved dot, the toast, focus requested', async () => {
    const { page, host } = await suite.open();
    expect(await tabs(page)).toEqual({ names: ['Page 1'], active: 0 });
    expect(await page.locator('.page-tab-close').count()).toBe(0);
    expect(await page.locator('.page-tab').getAttribute('title')).toBe('Page 1');
    expect(await page.locator('.page-tab-add').getAttribute('title')).toBe('Add page');
    // on a loaded machine the start-up work may land seconds after the first paint
    await waitForToastSeen(page, 'New project created');
    expect(await toastsSeen(page)).toEqual(['New project created']);
    expect(await page.getByTitle('Unsaved changes').count()).toBe(0);
    await expect.poll(() => host.focusCount, { timeout: 15_000 }).toBeGreaterThanOrEqual(1);
    await expect.poll(() => host.closeListeners.length, { timeout: 15_000 }).toBe(1);
    expect(await page.evaluate(() => document.body.tabIndex)).toBe(-1);
    // the canvas fills its area above the tab strip
    const surface = await page.locator('.canvas-container canvas').first().boundingBox();
    expect(surface).toMatchObject({ x: 0, y: 0, width: 1200, height: 716 });
    // for looking at; the reviewed picture is kept in __screenshots__/app-startup.png
    await page.screenshot({ path: join(tmpdir(), 'kestrovane-app-startup.png') });
  });
});

describe('the recent-file list read at start-up', () => {
  const suite = appSuite(DIST);

  test('damaged stored entries are left out of the File menu, which still opens', async () => {
    const { page } = await suite.open();
    await page.evaluate(() =>
      localStorage.setItem(
        'kestrovane_recent',
        JSON.stringify([
          null,
          7,
          { name: 'no path' },
          { path: 'C:\\shows\\plan.kestrovane', name: 'Plan', date: 2 },
          { path: 'C:\\shows\\plan.kestrovane', name: 'Again', date: 1 },
        ]),
      ),
    );
    await page.reload();
    await page.waitForSelector('.page-tab');
    await page.getByTitle('File menu').click();
    expect(await page.locator('.recent-item').evaluateAll((rs) => rs.map((r) => r.getAttribute('title')))).toEqual([
      'C:\\shows\\plan.kestrovane',
    ]);
    await page.evaluate(() => localStorage.removeItem('kestrovane_recent'));
  });
});
