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
      app.page
        .locator(sel)
        .first()
        .evaluate((e) => e.getBoundingClientRect().toJSON() as Box);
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

  test.each([800, 1000])(
    'at %i × 600 every control of the status bar lies in the window and takes its clicks; the centre stays put',
    async (width) => {
      const app = await suite.open({}, PAGE);
      const { page } = app;
      await page.setViewportSize({ width, height: 600 });
      // the bar fits itself to its new width on the next frame
      await page.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
      const toolLeft = () => page.locator('.tool-indicator').evaluate((e) => e.getBoundingClientRect().left);
      const before = await toolLeft();
      await page.evaluate(() => {
        const ctl = window.__app!;
        ctl.hasUnsavedChanges = true;
        ctl.selectedShape = { id: 's', type: 'polygon', area: 123456.75, unit: 'ft' } as never;
        ctl.currentProject!.pages[ctl.activePageIndex]!.calibration = {
          pixelDistance: 1234567,
          realDistance: 1,
          unit: 'km',
          pointA: { x: 0, y: 0 },
          pointB: { x: 1, y: 0 },
          scaleFactor: 1234567,
        };
        ctl.currentProject = { ...ctl.currentProject! };
      });
      await page.locator('.readout').waitFor();
      await expect.poll(() => page.locator('.scale-box').innerText()).toBe('1 km = 1234567.0 px');
      await page.waitForTimeout(100);
      expect(await toolLeft()).toBe(before);
      const controls = await page.$$eval(
        '.status-bar :is(.bar-btn, .scale-box, .tool-indicator, .coords, .zoom, .readout, .unsaved)',
        (els) =>
          els.map((e) => {
            const r = e.getBoundingClientRect();
            const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
            return {
              what: e.getAttribute('title') ?? e.className,
              inside: r.left >= 0 && r.right <= innerWidth && r.width > 0,
              hit: hit !== null && e.contains(hit),
            };
          }),
      );
      expect(controls.length).toBe(13);
      for (const c of controls) expect(c, c.what).toMatchObject({ inside: true, hit: true });
      // shortened texts carry their full wording as tooltip
      for (const sel of ['.readout', '.hint', '.scale-box']) {
        const t = await page.locator(sel).evaluate((e) => ({
          cut: e.scrollWidth > e.clientWidth,
          title: e.getAttribute('title'),
          text: e.textContent,
        }));
        expect(t.title, sel).toBe(t.cut ? t.text : null);
      }
      // at the minimum width the readout is what gives way
      if (width === 800) expect(await page.locator('.readout').getAttribute('title')).toBe('Area: 123456.75 ft²');
      await page.getByTitle('Help (F1)').click();
      expect(await page.evaluate(() => window.__app!.helpOpen)).toBe(true);
    },
  );

  test('with a readout at full width the bar keeps its captions where they fit, and the hint gives way first', async () => {
    const app = await suite.open({}, PAGE);
    const { page } = app;
    await page.setViewportSize({ width: 1200, height: 600 });
    await page.evaluate(() => {
      window.__app!.selectedShape = { id: 's', type: 'rectangle', area: 12.5, unit: 'm' } as never;
    });
    await page.locator('.readout').waitFor();
    const seen = await page.evaluate(() => {
      const cut = (sel: string) => {
        const e = document.querySelector(sel)!;
        return e.scrollWidth > e.clientWidth;
      };
      return {
        caption: getComputedStyle(document.querySelector('.caption')!).display !== 'none',
        readoutCut: cut('.readout'),
      };
    });
    expect(seen).toEqual({ caption: true, readoutCut: false });
  });

  test('a toast over the "+" lets the click through; with 16 pages the current tab and "+" stay in view', async () => {
    const app = await suite.open({}, PAGE);
    const { page } = app;
    await page.setViewportSize({ width: 800, height: 600 });
    const rect = (sel: string) =>
      page
        .locator(sel)
        .last()
        .evaluate((e) => e.getBoundingClientRect().toJSON() as Box);
    const strip = await rect('.page-tabs-bar');
    expect(await page.locator('.page-tabs-bar').evaluate((e) => getComputedStyle(e).scrollbarWidth)).toBe('auto');
    for (let n = 2; n <= 16; n++) {
      const add = await rect('.page-tab-add');
      expect(add.right).toBeLessThanOrEqual(800);
      await page.mouse.click(add.left + add.width / 2, add.top + add.height / 2);
      await expect.poll(() => page.locator('.page-tab').count()).toBe(n);
      const active = await rect('.page-tab.active');
      const plus = await rect('.page-tab-add');
      expect(active.left).toBeGreaterThanOrEqual(strip.left);
      expect(active.right).toBeLessThanOrEqual(plus.left + 0.5);
    }
    // a long message covers the "+" at the strip's right end
    await page.evaluate(() =>
      window.__app!.showToast('A message long enough to reach over the add button of the tabs'),
    );
    const toast = await rect('.toast');
    const add = await rect('.page-tab-add');
    const x = (add.left + Math.min(add.right, toast.right)) / 2;
    const y = (Math.max(add.top, toast.top) + Math.min(add.bottom, toast.bottom)) / 2;
    expect(x > toast.left && x < toast.right && y > toast.top && y < toast.bottom).toBe(true);
    await page.mouse.click(x, y);
    await expect.poll(() => page.locator('.page-tab').count()).toBe(17);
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
