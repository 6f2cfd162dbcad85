// The print dialog's flows and the quick exports in the whole application, in
// Chromium with the fake host: what reaches the disk, read back with poppler's
// tools and Python's csv module.
import { execFileSync } from 'node:child_process';
import { readFile } from 'node:fs/promises';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { CONTROLLER_PAGE, appSuite, showPage, toastText, type AppPage } from './app-support';
import { DIST_TEST } from './harness';

const { open } = appSuite(DIST_TEST);

const MM_PER_PT = 25.4 / 72;
const pdfinfo = (path: string) => execFileSync('pdfinfo', [path], { encoding: 'utf8' });
const pages = (path: string) => Number(/^Pages:\s+(\d+)/m.exec(pdfinfo(path))![1]);
const pageSizeMm = (path: string) =>
  /^Page size:\s+([\d.]+) x ([\d.]+) pts/m
    .exec(pdfinfo(path))!
    .slice(1)
    .map((v) => Math.round(Number(v) * MM_PER_PT));
/** The embedded pictures' pixel sizes, as pdfimages lists them. */
const images = (path: string) =>
  execFileSync('pdfimages', ['-list', path], { encoding: 'utf8' })
    .split('\n')
    .slice(2)
    .filter((l) => l.trim())
    .map((l) => l.trim().split(/\s+/))
    .map((f) => ({ type: f[2], width: Number(f[3]), height: Number(f[4]) }));
const pdfText = (path: string) => execFileSync('pdftotext', ['-layout', path, '-'], { encoding: 'utf8' });
const pngSize = (bytes: Buffer) => [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];

/** Waits for the toast to show `text` (a PDF can take a while on a busy machine). */
const toast = (page: Page, text: string) => page.locator('.toast', { hasText: text }).waitFor({ timeout: 60_000 });

const canvasSize = (page: Page) =>
  page.evaluate(() => [window.__app!.canvasEditor!.getCanvasWidth(), window.__app!.canvasEditor!.getCanvasHeight()]);

async function openDialog(page: Page) {
  await page.getByTitle('File menu').click();
  await page.getByText('Print…').click();
  await page.locator('.modal .preview-img').waitFor();
}

async function withLines(): Promise<AppPage> {
  const app = await open({}, CONTROLLER_PAGE);
  await showPage(app, { picture: false, calibrated: true });
  return app;
}

describe('print dialog in the application', { timeout: 180_000 }, () => {
  test('opened from the File menu: selection cleared, preview shown; PNG saved at the chosen quality', async () => {
    const app = await withLines();
    const { page, host } = app;
    await page.evaluate(() => window.__app!.canvasEditor!.selectShape('shape_1_a'));
    await expect.poll(() => page.evaluate(() => window.__app!.selectedShape?.id ?? null)).toBe('shape_1_a');
    await openDialog(page);
    expect(await page.evaluate(() => window.__app!.selectedShape)).toBeNull();
    const [w, h] = await canvasSize(page);

    host.dialogs.save.push(host.path('plan.png'));
    await page.locator('input[type=range]').fill('2');
    await page.getByText('🖼 Save as PNG').click();
    await toast(page, '🖼 PNG saved');
    expect(host.dialogLog.at(-1)).toEqual({
      op: 'save',
      args: { filters: [{ name: 'PNG Image', extensions: ['png'] }], defaultPath: 'Untitled Project.png' },
    });
    const png = await readFile(host.path('plan.png'));
    expect(pngSize(png)).toEqual([w * 2, h * 2]);
    expect(await page.locator('.modal').count()).toBe(0);
    expect(await page.evaluate(() => window.__app!.printPreviews)).toEqual({ page: null, area: null });
  });

  test('print writes the report to the local data folder and opens it with the system; twice overwrites it', async () => {
    const { page, host } = await withLines();
    for (let i = 0; i < 2; i++) {
      await openDialog(page);
      await page.getByText('▯ Portrait').click();
      await page.locator('.action-btn.primary').click();
      // The first round's toast may still be up during the second: wait for this round's open.
      await expect.poll(() => host.opened.length, { timeout: 60_000 }).toBe(i + 1);
      await toast(page, '🖨 PDF opened — use your PDF viewer to print');
      await expect.poll(() => page.locator('.modal').count()).toBe(0);
    }
    const path = host.dataDir + 'kestrovane_print.pdf';
    expect(host.opened).toEqual([path, path]);
    expect(host.dialogLog.filter((d) => d.op === 'save')).toEqual([]);
    expect(pages(path)).toBe(2);
    expect(pageSizeMm(path)).toEqual([210, 297]);
    const [w, h] = await canvasSize(page);
    expect(images(path)[0]).toMatchObject({ width: w * 4, height: h * 4 });
    expect(pdfText(path)).toMatch(/line\s+line 1\s+40\.00 m\s+m/);
  });

  test('print area dragged on the canvas: the dialog comes back with its defaults, and the area becomes the report picture', async () => {
    const { page, host } = await withLines();
    await openDialog(page);
    await page.locator('select').selectOption('a3');
    await page.getByText('▯ Portrait').click();
    // the veil covers the tool panel: the drag starts with the dialog hidden
    await page.evaluate(() => window.__app!.startDefineArea());
    await expect.poll(() => page.locator('.modal').count()).toBe(0);
    expect(await toastText(page)).toBe('📐 Drag on canvas to define print area');
    await page.mouse.move(250, 150);
    await page.mouse.down();
    await page.mouse.move(650, 450, { steps: 6 });
    await page.mouse.up();
    await page.locator('.modal').waitFor();
    expect(await toastText(page)).toBe('✅ Area defined');
    expect(await page.locator('select').inputValue()).toBe('a4');
    expect(await page.locator('.btn-toggle.active').textContent()).toBe('⬛ Landscape');
    const area = await page.evaluate(() => window.__app!.definedArea);
    expect([area!.width, area!.height]).toEqual([400, 300]);

    await page.locator('.radio-label').nth(1).locator('input').check();
    expect(await page.locator('.preview-img').getAttribute('alt')).toBe('Selected area preview');
    await page.getByText('▯ Portrait').click();
    host.dialogs.save.push(host.path('area.pdf'));
    await page.getByText('📄 Save as PDF').click();
    await toast(page, '📄 PDF saved');
    const path = host.path('area.pdf');
    expect(images(path)[0]).toMatchObject({ width: 1600, height: 1200 });
    // 190 mm wide, 142.5 mm high, at 10 mm from the top-left corner
    const pdf = (await readFile(path)).toString('latin1');
    const [pw, ph, x, y] = /q\s+([\d.]+) 0 0 ([\d.]+) ([\d.]+) ([\d.]+) cm\s+\/I\d+ Do/
      .exec(pdf)!
      .slice(1)
      .map((v) => Number(v) * MM_PER_PT);
    expect([pw, ph, x, 297 - y - ph].map((v) => Math.round(v * 10) / 10)).toEqual([190, 142.5, 10, 10]);
    expect(pdfText(path)).toContain('Measurements');
  });

  test('CSV of the dialog read back with Python; a failing write is reported and the dialog stays', async () => {
    const { page, host } = await withLines();
    await openDialog(page);
    host.dialogs.save.push(host.path('missing', 'list.csv'));
    await page.getByText('📊 Measurements CSV').click();
    await expect
      .poll(() => toastText(page))
      .toMatch(/^❌ Error: path: .*list\.csv: No such file or directory \(os error 2\)$/);
    expect(await page.locator('.modal').count()).toBe(1);

    host.dialogs.save.push(host.path('list.csv'));
    await page.getByText('📊 Measurements CSV').click();
    await toast(page, '📊 CSV saved');
    const rows = JSON.parse(
      execFileSync(
        '/usr/bin/python3',
        [
          '-c',
          'import csv,json,sys; print(json.dumps(list(csv.reader(open(sys.argv[1], newline="", encoding="utf-8")))))',
          host.path('list.csv'),
        ],
        { encoding: 'utf8' },
      ),
    );
    expect(rows).toEqual([
      ['ID', 'Type', 'Label', 'Measurement', 'Unit', 'Area', 'Perimeter', 'Created'],
      ['shape_1_a', 'line', '', '40.0000', 'm', '', '', '1970-01-01T00:00:00.001Z'],
      ['shape_1_b', 'line', '', '40.0000', 'm', '', '', '1970-01-01T00:00:00.001Z'],
    ]);
    expect(await page.locator('.modal').count()).toBe(0);
  });

  test('a cancelled save dialog closes the dialog without a message; warnings leave it open', async () => {
    const { page, host } = await open({}, CONTROLLER_PAGE);
    await openDialog(page);
    expect(await page.locator('.preview-img').getAttribute('alt')).toBe('Full canvas preview');
    await page.getByText('📊 Measurements CSV').click();
    await toast(page, '⚠️ No shapes to export');
    expect(await page.locator('.modal').count()).toBe(1);
    await page.getByText('📄 Save as PDF').click();
    await expect.poll(() => page.locator('.modal').count()).toBe(0);
    expect(host.dialogLog.map((d) => d.args.defaultPath)).toEqual(['Untitled Project.pdf']);
  });
});

describe('quick exports in the application', { timeout: 400_000 }, () => {
  test('export pdf of a canvas whose ×12 view exceeds the largest bitmap: the largest multiplier that fits, not a blank picture', async () => {
    const { page, host } = await withLines();
    await page.setViewportSize({ width: 1920, height: 1220 });
    await expect.poll(() => canvasSize(page)).not.toEqual([1200, expect.any(Number)]);
    const [w, h] = await canvasSize(page);
    expect(w * 12 * h * 12).toBeGreaterThan(16384 * 16384);
    host.dialogs.save.push(host.path('big.pdf'));
    await page.evaluate(() => window.__app!.quickExportPDF());
    await toast(page, '📄 PDF saved');
    const path = host.path('big.pdf');
    const [image] = images(path);
    expect(image.width * image.height).toBeLessThanOrEqual(16384 * 16384);
    expect(image.width).toBeGreaterThan(w * 11);
    // A bitmap too large comes back blank, every pixel transparent; this one is
    // opaque throughout (the surface paints its background first), so it went
    // in as plain RGB, with no soft mask beside it.
    expect(images(path).map((i) => i.type)).toEqual(['image']);
    expect(pages(path)).toBe(2);
  });
});
