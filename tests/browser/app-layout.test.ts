import { describe, expect, test } from 'vitest';
import { DIST_TEST } from './harness';
import { appSuite } from './app-support';

const PAGE = '/app-controller.html';

type Box = { top: number; bottom: number; left: number; right: number; width: number; height: number };

describe('window layout and the stacking of its layers', () => {
  const suite = appSuite(DIST_TEST);

  test('the canvas area ends 84 px above the bottom; the tab strip and status bar fill those 84 px', async () => {
    const app = await suite.open({}, PAGE);
    const box = (sel: string) =>
      app.page.locator(sel).first().evaluate((e) => e.getBoundingClientRect().toJSON() as Box);
    const canvas = await box('.canvas-container');
    const strip = await box('.page-tabs-bar');
    expect([canvas.top, canvas.left, canvas.width, canvas.bottom]).toEqual([0, 0, 1200, 716]);
    expect([strip.top, strip.bottom, strip.width]).toEqual([716, 752, 1200]);
    await app.page.setViewportSize({ width: 900, height: 640 });
    expect((await box('.canvas-container')).bottom).toBe(640 - 84);
    expect((await box('.page-tabs-bar')).bottom).toBe(640 - 48);
  });

  test('many tabs scroll sideways, none narrower than 80 px; a long name is cut, its tooltip whole', async () => {
    const app = await suite.open({}, PAGE);
    const { page } = app;
    for (let i = 1; i < 16; i++) await page.click('.page-tab-add');
    const long = 'Main hall ground floor, north wing, stage area and rigging';
    await page.evaluate((name) => {
      const ctl = window.__app!;
      const p = ctl.currentProject!;
      ctl.currentProject = { ...p, pages: p.pages.map((pg, i) => (i === 0 ? { ...pg, name } : pg)) };
    }, long);
    const strip = await page.locator('.page-tabs-bar').evaluate((e) => [e.scrollWidth, e.clientWidth]);
    expect(strip[0]).toBeGreaterThan(strip[1]);
    const widths = await page.$$eval('.page-tab', (els) => els.map((e) => e.getBoundingClientRect().width));
    expect(Math.min(...widths)).toBeGreaterThanOrEqual(80);
    const first = page.locator('.page-tab').first();
    expect(await first.getAttribute('title')).toBe(long);
    const name = await first.locator('.page-tab-name').evaluate((e) => ({
      cut: e.scrollWidth > e.clientWidth,
      overflow: getComputedStyle(e).textOverflow,
    }));
    expect(name).toEqual({ cut: true, overflow: 'ellipsis' });
    expect(widths[0]).toBeLessThanOrEqual(160);
  });

  test('the busy layer covers everything, the toast included, with its spinner and line', async () => {
    const app = await suite.open({}, PAGE);
    const { page } = app;
    await page.evaluate(() => {
      const ctl = window.__app!;
      ctl.loadingMessage = 'Loading project...';
      ctl.isLoading = true;
      ctl.showToast('under the veil');
    });
    await page.locator('.loading-overlay').waitFor();
    expect(await page.locator('.loading-overlay .loading').innerText()).toBe('Loading project...');
    const toast = await page.locator('.toast').evaluate((e) => e.getBoundingClientRect().toJSON() as Box);
    const on = (x: number, y: number) =>
      page.evaluate(([x, y]) => document.elementFromPoint(x, y)?.closest('.loading-overlay') !== null, [x, y]);
    expect(await on(toast.left + 5, toast.top + 5)).toBe(true);
    expect(await on(10, 790)).toBe(true);
    const spin = await page.locator('.spinner').evaluate((e) => {
      const s = getComputedStyle(e);
      return [s.width, s.animationDuration, s.animationIterationCount, s.animationTimingFunction];
    });
    expect(spin).toEqual(['40px', '1s', 'infinite', 'linear']);
    // a click on a tab is caught by the veil
    await page.mouse.click(40, 734);
    expect(await page.evaluate(() => window.__app!.activePageIndex)).toBe(0);
    await page.evaluate(() => (window.__app!.isLoading = false));
    expect(await page.locator('.loading-overlay').count()).toBe(0);
  });
});
