// The print dialog mounted alone in Chromium: what it shows for its props and
// settings, and the requests its buttons raise.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, pageSuite, watchProblems, type PageProblems, type Session } from './harness';

async function mountDialog(
  session: Session,
  props: Record<string, unknown> = {},
): Promise<Page & { problems: PageProblems }> {
  const page = await session.context.newPage();
  const problems = await watchProblems(page);
  await page.goto(`${session.server.url}/output.html?${new URLSearchParams({ props: JSON.stringify(props) })}`);
  await page.waitForSelector('body[data-ready="true"]');
  return Object.assign(page, { problems });
}

const { open } = pageSuite(DIST_TEST, mountDialog);

type Recorded = [string, unknown];
const events = (page: Page) => page.evaluate(() => (window as unknown as { __events: Recorded[] }).__events);
const setProps = (page: Page, patch: Record<string, unknown>) =>
  page.evaluate((p) => (window as unknown as { __dialog: { set(p: unknown): void } }).__dialog.set(p), patch);
const text = (page: Page, selector: string) => page.locator(selector).evaluate((e) => (e as HTMLElement).innerText);
const request = (action: string, extra: Record<string, unknown> = {}) => ({
  action,
  scope: 'page',
  padding: 0,
  quality: 4,
  paperWidthMm: 297,
  paperHeightMm: 210,
  ...extra,
});

// a 4 × 2 white PNG
const PNG =
  'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAYAAACQahZdAAAAEUlEQVR42mP8/5+hngEJMNJfAADa0gP9cZxI4gAAAABJRU5ErkJggg==';

describe('PrintModal', () => {
  test('its texts, defaults and the four requests', async () => {
    const page = await open();
    expect(await page.locator('.modal-overlay').getAttribute('role')).toBe('dialog');
    expect(await page.locator('.modal-overlay').getAttribute('aria-modal')).toBe('true');
    expect(await page.locator('.modal-title').textContent()).toBe('🖨\u00a0 Print / Export');
    expect(await page.locator('.close-btn').getAttribute('title')).toBe('Close');
    expect(await page.locator('.close-btn').textContent()).toBe('✕');
    expect(await page.locator('.group-label').evaluateAll((ls) => ls.map((l) => (l as HTMLElement).innerText))).toEqual(
      ['CONTENT', 'PAPER SIZE', 'ORIENTATION', 'RESOLUTION — 4× \u00a0Print'],
    );
    expect(await page.locator('.group-label').nth(3).textContent()).toBe('Resolution — 4× \u00a0Print');
    expect(
      await page
        .locator('select option')
        .evaluateAll((os) => os.map((o) => [(o as HTMLOptionElement).value, o.textContent])),
    ).toEqual([
      ['a4', 'A4 (297 × 210 mm)'],
      ['a3', 'A3 (420 × 297 mm)'],
      ['letter', 'Letter (279 × 216 mm)'],
      ['legal', 'Legal (356 × 216 mm)'],
    ]);
    expect(await page.locator('.btn-toggle').allTextContents()).toEqual(['⬛ Landscape', '▯ Portrait']);
    expect(await page.locator('.btn-toggle.active').textContent()).toBe('⬛ Landscape');
    expect(await page.locator('.action-btn').allTextContents()).toEqual([
      '🖨 Print',
      '📄 Save as PDF',
      '🖼 Save as PNG',
      '📊 Measurements CSV',
    ]);
    expect(await page.locator('.action-btn.primary').textContent()).toBe('🖨 Print');
    expect(await page.locator('.action-btn.secondary').textContent()).toBe('📊 Measurements CSV');
    expect(await page.locator('.modal-footer > .cancel-btn').textContent()).toBe('Cancel');

    // no area yet: the second choice is disabled with its hint; no page preview either
    const area = page.locator('.radio-label').nth(1);
    expect(await area.getAttribute('class')).toContain('disabled');
    expect(await area.locator('input').isDisabled()).toBe(true);
    expect(await area.locator('.hint-text').textContent()).toBe('(use 📐 Print Area tool on left panel)');
    expect(await text(page, '.preview-placeholder')).toBe('No content');
    expect(await text(page, '.preview-scope')).toBe('Full canvas');

    for (const b of await page.locator('.action-btn').all()) await b.click();
    expect(await events(page)).toEqual([
      ['onExecute', request('print')],
      ['onExecute', request('pdf')],
      ['onExecute', request('png')],
      ['onExecute', request('csv')],
    ]);
    // the dialog stays as it is until the controller hides it
    expect(await page.locator('.modal').count()).toBe(1);
  });

  test('settings go into the request: area, paper, orientation, quality', async () => {
    const page = await open({ hasDefinedArea: true, previews: { page: PNG, area: null } });
    expect(await page.locator('.preview-img').getAttribute('alt')).toBe('Full canvas preview');
    const area = page.locator('.radio-label').nth(1);
    expect(await area.getAttribute('class')).not.toContain('disabled');
    expect(await area.locator('.hint-text').count()).toBe(0);
    await area.locator('input').check();
    expect(await text(page, '.preview-placeholder')).toBe('No area defined');
    expect(await text(page, '.preview-scope')).toBe('Selected area');
    await setProps(page, { previews: { page: PNG, area: PNG } });
    expect(await page.locator('.preview-img').getAttribute('alt')).toBe('Selected area preview');

    await page.locator('select').selectOption('a3');
    await page.getByText('▯ Portrait').click();
    expect(await page.locator('.btn-toggle.active').textContent()).toBe('▯ Portrait');
    expect(await page.locator('.preview-image-box').getAttribute('class')).toContain('portrait');
    await page.locator('input[type=range]').fill('6');
    expect(await page.locator('.group-label').nth(3).textContent()).toBe('Resolution — 6× \u00a0Max');
    await page.getByText('📄 Save as PDF').click();

    await page.locator('select').selectOption('letter');
    await page.getByText('⬛ Landscape').click();
    await page.locator('.radio-label').first().locator('input').check();
    // the slider's value follows the keys while it is moved
    await page.locator('input[type=range]').focus();
    for (let i = 0; i < 5; i++) await page.keyboard.press('ArrowLeft');
    expect(await page.locator('.group-label').nth(3).textContent()).toBe('Resolution — 1× \u00a0Draft');
    await page.getByText('🖼 Save as PNG').click();

    expect(await events(page)).toEqual([
      ['onExecute', request('pdf', { scope: 'area', quality: 6, paperWidthMm: 297, paperHeightMm: 420 })],
      ['onExecute', request('png', { scope: 'page', quality: 1, paperWidthMm: 279, paperHeightMm: 216 })],
    ]);
  });

  test('close by ✕, Cancel and the veil, never by a click inside the box or by Escape', async () => {
    const page = await open();
    await page.locator('.modal-body').click();
    await page.locator('.modal-title').click();
    await page.keyboard.press('Escape');
    expect(await events(page)).toEqual([]);
    await page.locator('.close-btn').click();
    await page.locator('.cancel-btn').click();
    await page.mouse.click(5, 5);
    expect(await events(page)).toEqual([
      ['onClose', null],
      ['onClose', null],
      ['onClose', null],
    ]);
  });

  test('a press in the box released over the veil (a text selection dragged out) keeps the dialog', async () => {
    const page = await open();
    const title = (await page.locator('.modal-title').boundingBox())!;
    await page.mouse.move(title.x + 10, title.y + title.height / 2);
    await page.mouse.down();
    await page.mouse.move(5, 5, { steps: 5 });
    await page.mouse.up();
    expect(await events(page)).toEqual([]);
    await page.mouse.click(5, 5);
    expect(await events(page)).toEqual([['onClose', null]]);
  });

  test('its look where it carries behaviour', async () => {
    const page = await open();
    const look = await page.evaluate(() => {
      const s = (sel: string) => getComputedStyle(document.querySelector(sel)!);
      const box = document.querySelector('.preview-image-box')!.getBoundingClientRect();
      return {
        veil: [s('.modal-overlay').backgroundColor, s('.modal-overlay').zIndex],
        modal: [document.querySelector('.modal')!.getBoundingClientRect().width, s('.modal').borderTopLeftRadius],
        previewCol: document.querySelector('.preview-col')!.getBoundingClientRect().width,
        box: [box.width, box.height],
        bodyMin: s('.modal-body').minHeight,
      };
    });
    expect(look).toEqual({
      veil: ['rgba(0, 0, 0, 0.65)', '10000'],
      modal: [900, '10px'],
      previewCol: 380,
      box: [360, 260],
      bodyMin: '320px',
    });
  });
});
