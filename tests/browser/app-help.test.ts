// The help sheet in Chromium: its six sections as the command list binds
// them, and every way to open and close it.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { keysSuite, state } from './keys-support';

const suite = keysSuite();
const openApp = () => suite.open();

describe('the help sheet', () => {
  const sheet = (page: Page) => page.locator('.command-help-modal');

  test('its six sections, as the key list binds them', async () => {
    const app = await openApp();
    const { page } = app;
    await page.keyboard.press('F1');
    await sheet(page).waitFor();
    expect(await page.locator('#help-title').innerText()).toBe('⌨️ Keyboard Shortcuts & Commands');
    expect(await sheet(page).getAttribute('aria-labelledby')).toBe('help-title');
    const sections = await page.$$eval('.help-section', (els) =>
      els.map((s) => ({
        heading: s.querySelector('h3')!.textContent!.trim().replace(/\s+/g, ' '),
        rows: [...s.querySelectorAll('.help-item')].map((r) => r.textContent!.trim().replace(/\s+/g, ' ')),
      })),
    );
    expect(sections.map((s) => s.heading)).toEqual([
      'Tools',
      'File Operations',
      'Edit',
      'Command Palette (press / to open)',
      'Layers Panel',
      'Drawing Tips',
    ]);
    expect(sections[0]!.rows).toEqual([
      'V Select Tool',
      'L Line Tool',
      'R Rectangle Tool',
      'C Circle Tool',
      'P Polygon Tool',
      'F Freehand Tool',
      'M Measure Tool',
    ]);
    expect(sections[1]!.rows).toEqual([
      'Ctrl+N New Project',
      'Ctrl+O Open Project',
      'Ctrl+S Save Project',
      'Ctrl+Shift+S Save As',
      'Ctrl+I Import PDF/Image',
      'Ctrl+P Print / Export',
    ]);
    expect(sections[2]!.rows).toEqual([
      'Ctrl+Z Undo',
      'Ctrl+Shift+Z/Ctrl+Y Redo',
      'Ctrl+C Copy Shape',
      'Ctrl+V Paste Shape',
      'Ctrl+D Duplicate Shape',
      'Delete Delete Shape',
      'Esc Cancel / Deselect',
    ]);
    expect(sections[3]!.rows).toEqual([
      'calibrate Start calibration',
      'export pdf Export as PDF',
      'export png Export as PNG',
      'export csv Export measurements',
      'zoom fit Fit to screen',
      'zoom 100 Reset zoom to 100%',
      'opacity 50 Set shape opacity (0-100)',
    ]);
    expect(sections[4]!.rows).toEqual([
      '👁 Eye Toggle visibility',
      '🔒 Lock Lock/unlock shape',
      '▲ ▼ Reorder layers',
      '🗑 Delete shape',
      'Click layer Select on canvas',
    ]);
    expect(
      await page.$$eval('.help-tips li', (els) => els.map((e) => e.textContent!.trim().replace(/\s+/g, ' '))),
    ).toEqual([
      'Polygon: Click to add points, Enter to finish, Ctrl+Z to undo last point, Esc to cancel',
      'Measure: Click and drag to measure distance on canvas',
      'Layer Order: Top item in Layers panel = front-most on canvas',
    ]);
    // the tool panel's tooltips come from the same list
    expect(await page.$$eval('.tool-btn', (els) => els.slice(0, 7).map((e) => e.getAttribute('title')))).toEqual([
      'Select (V)',
      'Line (L)',
      'Rectangle (R)',
      'Circle (C)',
      'Polygon (P)',
      'Freehand (F)',
      'Measure (M)',
    ]);
  });

  test.each([
    ['F1', 'Escape'],
    ['Control+/', '×'],
    ['F1', 'Got it!'],
    ['F1', 'veil'],
    ['status bar Help', 'Escape'],
  ])('opened by %s, closed by %s; a click inside stays open', async (open, close) => {
    const app = await openApp();
    const { page } = app;
    if (open === 'status bar Help') await page.getByTitle('Help (F1)').click();
    else await page.keyboard.press(open);
    await sheet(page).waitFor();
    await page.locator('.command-help-content').click();
    await page.keyboard.press('F1');
    expect(await sheet(page).count()).toBe(1);
    if (close === 'Escape') await page.keyboard.press('Escape');
    else if (close === '×') await sheet(page).locator('.close-btn').click();
    else if (close === 'Got it!') await page.getByText('Got it!').click();
    else await page.mouse.click(15, 15);
    await expect.poll(() => sheet(page).count()).toBe(0);
    expect((await state(page)).help).toBe(false);
  });

  test('a press in the sheet released over the veil keeps it open', async () => {
    const { page } = await openApp();
    await page.keyboard.press('F1');
    await sheet(page).waitFor();
    const content = (await page.locator('.command-help-content').boundingBox())!;
    await page.mouse.move(content.x + 20, content.y + 20);
    await page.mouse.down();
    await page.mouse.move(15, 15, { steps: 5 });
    await page.mouse.up();
    expect(await sheet(page).count()).toBe(1);
    await page.mouse.click(15, 15);
    await expect.poll(() => sheet(page).count()).toBe(0);
  });

  test('"/" over the open sheet opens the palette beneath its veil; Escape closes the palette, then the sheet', async () => {
    const app = await openApp();
    const { page } = app;
    await page.keyboard.press('F1');
    await page.keyboard.press('/');
    await expect
      .poll(() => page.locator('.command-palette input').evaluate((e) => e === document.activeElement))
      .toBe(true);
    await page.keyboard.press('Escape');
    expect(await state(page)).toMatchObject({ palette: false, help: true });
    await page.keyboard.press('Escape');
    expect(await state(page)).toMatchObject({ palette: false, help: false });
  });
});
