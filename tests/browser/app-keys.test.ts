// Keys pressed for real in Chromium: the key table, with and without a text
// field focused and with the command palette open, and the flows they reach.
import { describe, expect, test } from 'vitest';
import { drawLine } from './app-support';
import { focusField, keysSuite, message, reached, selectFirst, state } from './keys-support';

const suite = keysSuite();
const openApp = () => suite.open();

describe('the key table in the page', () => {
  // key → the state it leaves (only the fields named), starting from a fresh page with one line drawn and selected
  const table: [string, Partial<Awaited<ReturnType<typeof state>>>][] = [
    ['l', { tool: 'line' }],
    ['Shift+L', { tool: 'select' }],
    ['r', { tool: 'rectangle' }],
    ['m', { tool: 'measure' }],
    ['Meta+l', { tool: 'select' }],
    ['/', { palette: true }],
    ['F1', { help: true }],
    ['Control+/', { help: true }],
    ['Meta+/', { help: false, palette: false }],
    ['Delete', { shapes: 0, selected: null, unsaved: true }],
    ['Backspace', { shapes: 0, selected: null }],
    ['Escape', { shapes: 1, selected: null }],
    ['Control+z', { shapes: 0 }],
    ['Control+Shift+D', { shapes: 1 }],
    ['Control+d', { shapes: 2 }],
  ];

  test.each(table)('%s', async (key, expected) => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [400, 300], [600, 300]);
    await selectFirst(page);
    await page.keyboard.press(key);
    await expect
      .poll(async () => {
        const now = await state(page);
        return Object.fromEntries(Object.keys(expected).map((k) => [k, now[k as keyof typeof now]]));
      })
      .toEqual(expected);
  });

  test('the layer filter, once its panel has slid away, no longer takes the keys: "l" picks the line tool', async () => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [400, 300], [600, 300]);
    const width = page.viewportSize()!.width;
    await page.mouse.move(width - 5, 300, { steps: 5 });
    const filter = page.getByPlaceholder('Filter layers...');
    await filter.click();
    await page.keyboard.type('li');
    expect(await state(page)).toMatchObject({ tool: 'select' });
    // the pointer goes back to the canvas: the panel closes
    await page.mouse.move(600, 500, { steps: 5 });
    await expect.poll(() => page.evaluate(() => window.__app!.rightPanelOpen)).toBe(false);
    await page.keyboard.press('l');
    await expect.poll(async () => (await state(page)).tool).toBe('line');
    expect(await filter.inputValue()).toBe('li');
  });

  test('with a text field focused, letters, F1 and Delete stay in the field; Ctrl combinations act on the page', async () => {
    const app = await openApp();
    const { page } = app;
    await drawLine(page, [400, 300], [600, 300]);
    await selectFirst(page);
    await focusField(page);
    await page.keyboard.type('lrv/');
    await page.keyboard.press('F1');
    await page.keyboard.press('Backspace');
    expect(await page.inputValue('#probe-field')).toBe('lrv');
    expect(await state(page)).toMatchObject({ tool: 'select', palette: false, help: false, shapes: 1 });
    // Ctrl+Z in a field undoes on the canvas; Ctrl+/ opens the help over it
    await page.keyboard.press('Control+z');
    await expect.poll(async () => (await state(page)).shapes).toBe(0);
    expect(await message(page)).toBe('Undo');
    await page.keyboard.press('Control+/');
    await expect.poll(async () => (await state(page)).help).toBe(true);
    expect(await page.inputValue('#probe-field')).toBe('lrv');
  });

  test('a drop-down list with the focus is no typing: "l" chooses the line tool', async () => {
    const app = await openApp();
    await app.page.evaluate(() => {
      const select = document.createElement('select');
      select.innerHTML = '<option>m</option><option>ft</option>';
      select.style.cssText = 'position:fixed;left:400px;top:20px;z-index:50000';
      document.body.appendChild(select);
      select.focus();
    });
    await app.page.keyboard.press('l');
    expect((await state(app.page)).tool).toBe('line');
  });

  test('while the palette is open, every key but Escape and Enter goes to its input', async () => {
    const app = await openApp();
    const { page } = app;
    await page.keyboard.press('/');
    const input = page.locator('.command-palette input');
    await expect.poll(() => input.evaluate((e) => e === document.activeElement)).toBe(true);
    expect(await input.getAttribute('placeholder')).toBe('Type command... (Esc to close, F1 for help)');
    await page.keyboard.type('lv');
    const dialogs = app.host.dialogLog.length;
    await page.keyboard.press('F1');
    await page.keyboard.press('Control+s');
    await page.keyboard.press('Control+p');
    expect(await input.inputValue()).toBe('lv');
    expect(await state(page)).toMatchObject({ tool: 'select', help: false, palette: true });
    expect(app.logs.filter((l) => /saveProject|openPrintDialog/.test(l))).toEqual([]);
    expect(app.host.dialogLog.length).toBe(dialogs);
    // a click elsewhere leaves it open; Escape closes it, and it opens empty again
    await page.mouse.click(600, 400);
    expect((await state(page)).palette).toBe(true);
    await input.focus();
    await page.keyboard.press('Escape');
    await expect.poll(async () => (await state(page)).palette).toBe(false);
    await page.keyboard.press('/');
    await expect.poll(() => input.inputValue()).toBe('');
  });

  test('Ctrl+C and Ctrl+V answer without a selection and an empty clipboard; with them they copy and paste', async () => {
    const app = await openApp();
    const { page } = app;
    await page.keyboard.press('Control+c');
    await expect.poll(() => message(page)).toBe('Select a shape first');
    await page.keyboard.press('Control+v');
    await expect.poll(() => message(page)).toBe('Nothing to paste');
    await drawLine(page, [400, 300], [600, 300]);
    const first = await selectFirst(page);
    await page.keyboard.press('Control+c');
    await page.keyboard.press('Control+v');
    await expect.poll(async () => (await state(page)).shapes).toBe(2);
    // the paste is selected
    await expect.poll(async () => (await state(page)).selected).not.toBe(first);
  });

  test.each([
    ['Control+s', 'saveProject'],
    ['Control+Shift+S', 'saveProjectAs'],
    ['Control+o', 'openProject'],
    ['Control+i', 'importFile'],
    ['Control+p', 'openPrintDialog'],
  ])('%s reaches %s', async (key, handler) => {
    const app = await openApp();
    const before = app.host.dialogLog.length;
    await app.page.keyboard.press(key);
    await reached(app, handler, before);
  });

  test('Ctrl+N with unsaved changes asks first', async () => {
    const app = await openApp();
    await app.page.click('.page-tab-add');
    await app.page.keyboard.press('Control+n');
    await expect.poll(() => app.host.dialogLog.map((d) => d.op)).toEqual(['ask']);
  });
});
