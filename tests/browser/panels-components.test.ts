// Each panel mounted alone in Chromium: what it shows for its props and which
// events its controls raise.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { base } from './canvas-page';
import { events, names, panelSuite, setProps } from './panel-support';

const { open: openPanel } = panelSuite();

const windowClicks = (page: Page) =>
  page.evaluate(() => (window as unknown as { __windowClicks(): number }).__windowClicks());

const shape = (id: string, fields: Record<string, unknown> = {}) => ({
  ...base,
  id,
  type: 'rectangle',
  measurement: 0,
  ...fields,
});

describe('ToolPanel', () => {
  test('the seven tools and Print Area, the active tool, and its two events', async () => {
    const page = await openPanel('tool', { currentTool: 'line' });
    const panel = page.getByRole('region', { name: 'Tools panel' });
    const tools = panel.locator('.tool-grid button');
    expect(
      await tools.evaluateAll((bs) =>
        bs.map((b) => [b.getAttribute('title'), (b as HTMLElement).innerText.replace(/\s+/g, ' ')]),
      ),
    ).toEqual([
      ['Select (V)', '↖ SELECT'],
      ['Line (L)', '/ LINE'],
      ['Rectangle (R)', '□ RECTANGLE'],
      ['Circle (C)', '○ CIRCLE'],
      ['Polygon (P)', '⬡ POLYGON'],
      ['Freehand (F)', '〰 FREEHAND'],
      ['Measure (M)', '∿ MEASURE'],
    ]);
    expect(await panel.locator('button.active').getAttribute('title')).toBe('Line (L)');

    // closed, the panel lies outside the window; open, it slides in
    expect((await panel.boundingBox())!.x).toBeLessThan(-190);
    await setProps(page, { open: true });
    await expect.poll(async () => (await panel.boundingBox())!.x).toBe(0);
    expect(await panel.getAttribute('class')).toContain('open');

    await page.getByTitle('Line (L)').click();
    await page.getByTitle('Circle (C)').click();
    await page.getByTitle('Define print area (drag on canvas)').click();
    expect((await events(page)).map((e) => [e[0], e[1]])).toEqual([
      ['onToolChange', 'line'],
      ['onToolChange', 'circle'],
      ['onDefineArea', null],
    ]);
    // the panel does not change the tool itself
    expect(await panel.locator('button.active').getAttribute('title')).toBe('Line (L)');
    expect(await page.getByTitle('Define print area (drag on canvas)').innerText()).toContain('PRINT AREA');
  });
});

describe('LayerPanel', () => {
  const abc = [
    shape('A', { label: 'Alpha' }),
    shape('B', { label: 'Beta', type: 'line' }),
    shape('C', { label: 'Gamma', type: 'circle' }),
  ];
  const rowIds = (page: Page) =>
    page.locator('.layer-row').evaluateAll((rs) => rs.map((r) => r.getAttribute('data-id')));

  test('empty list, filter with no match, badge counting every shape', async () => {
    const page = await openPanel('layer', { open: true });
    expect(await page.locator('.badge').innerText()).toBe('0');
    expect(await page.locator('.empty').innerText()).toBe('No shapes yet');
    await setProps(page, { shapes: abc });
    await expect.poll(() => rowIds(page)).toEqual(['C', 'B', 'A']);
    await page.getByPlaceholder('Filter layers...').fill('zzz');
    expect(await page.locator('.empty').innerText()).toBe('No matching layers');
    expect(await page.locator('.badge').innerText()).toBe('3');
    await page.getByPlaceholder('Filter layers...').fill('LIN');
    expect(await rowIds(page)).toEqual(['B']);
  });

  test('move buttons: disabled ends, reorder lists bottom first, a filter exchanges only the shown neighbours', async () => {
    const page = await openPanel('layer', { open: true, shapes: abc });
    const row = (id: string) => page.locator(`.layer-row[data-id="${id}"]`);
    const up = (id: string) => row(id).locator('.move-btn').first();
    const down = (id: string) => row(id).locator('.move-btn').last();
    expect(await up('C').isDisabled()).toBe(true);
    expect(await up('C').getAttribute('title')).toBe('Already at top');
    expect(await down('A').isDisabled()).toBe(true);
    expect(await down('A').getAttribute('title')).toBe('Already at bottom');
    expect(await down('B').getAttribute('title')).toBe('Move down');
    await down('B').click();
    await up('B').click();
    // the panel does not reorder its own rows
    expect(await rowIds(page)).toEqual(['C', 'B', 'A']);
    // a single row has neither neighbour
    await page.getByPlaceholder('Filter layers...').fill('circ');
    expect(await rowIds(page)).toEqual(['C']);
    expect(await up('C').isDisabled()).toBe(true);
    expect(await down('C').isDisabled()).toBe(true);
    await page.getByPlaceholder('Filter layers...').fill('');
    await setProps(page, {
      shapes: [shape('A', { label: 'keep' }), shape('B', { label: 'skip' }), shape('C', { label: 'keep' })],
    });
    await page.getByPlaceholder('Filter layers...').fill('KEEP');
    await expect.poll(() => rowIds(page)).toEqual(['C', 'A']);
    await down('C').click();
    expect((await events(page)).map((e) => e[1])).toEqual([
      ['B', 'A', 'C'],
      ['A', 'C', 'B'],
      ['C', 'B', 'A'],
    ]);
  });

  test('row contents, looks and tooltips by state', async () => {
    const page = await openPanel('layer', {
      open: true,
      shapes: [
        shape('plain', { type: 'line', label: '', length: 0, measurement: 0 }),
        shape('noflag', { visible: undefined, area: 12.34, unit: 'ft' }),
        shape('locked', { label: 'Stage', locked: true, type: 'line', length: 3.04 }),
      ],
    });
    const row = (id: string) => page.locator(`.layer-row[data-id="${id}"]`);
    expect(await row('plain').getAttribute('aria-label')).toBe('line layer');
    expect(await row('plain').locator('.name').innerText()).toBe('line');
    expect(await row('plain').locator('.value').innerText()).toBe('');
    expect(await row('plain').locator('.glyph').innerText()).toBe('/');

    expect(await row('noflag').getAttribute('class')).toContain('is-hidden');
    expect(await row('noflag').locator('.visibility-btn').getAttribute('title')).toBe('Show layer');
    expect(await row('noflag').locator('.value').innerText()).toBe('12.3ft²');
    expect(
      await row('noflag')
        .locator('.name')
        .evaluate((n) => getComputedStyle(n).textDecorationLine),
    ).toBe('line-through');

    expect(await row('locked').getAttribute('class')).toContain('locked');
    expect(await row('locked').locator('.lock-btn').getAttribute('title')).toBe('Unlock layer');
    expect(await row('locked').locator('.visibility-btn').getAttribute('title')).toBe('Hide layer');
    expect(await row('plain').locator('.lock-btn').getAttribute('title')).toBe('Lock layer');
    expect(await row('locked').locator('.value').innerText()).toBe('3.0m');
    expect(
      await row('locked')
        .locator('.name')
        .evaluate((n) => getComputedStyle(n).color),
    ).toBe('rgb(255, 158, 158)');
    const box = await row('locked').locator('.visibility-btn').boundingBox();
    expect(box!.width).toBeGreaterThanOrEqual(32);
    expect(box!.height).toBeGreaterThanOrEqual(32);
  });

  test('a row selects on click and on Enter only; its buttons raise their own event and stop there', async () => {
    const page = await openPanel('layer', { open: true, shapes: abc });
    const row = (id: string) => page.locator(`.layer-row[data-id="${id}"]`);
    await row('B').locator('.name').click();
    expect(await row('B').getAttribute('class')).toContain('selected');
    const clicksBefore = await windowClicks(page);

    await row('A').hover();
    await row('A').locator('.visibility-btn').click();
    await row('A').locator('.lock-btn').click();
    await row('A').locator('.delete-btn').click();
    await row('A').locator('.move-btn').first().click();
    expect(await windowClicks(page)).toBe(clicksBefore);
    expect(await row('B').getAttribute('class')).toContain('selected');
    expect(await row('A').getAttribute('class')).not.toContain('selected');

    await row('C').focus();
    await page.keyboard.press('Space');
    await page.keyboard.press('a');
    expect(await row('C').getAttribute('class')).not.toContain('selected');
    await page.keyboard.press('Enter');
    expect(await row('C').getAttribute('class')).toContain('selected');
    expect(await row('B').getAttribute('class')).not.toContain('selected');

    expect((await events(page)).map((e) => [e[0], e[1]])).toEqual([
      ['onSelect', 'B'],
      ['onToggleVisibility', 'A'],
      ['onToggleLock', 'A'],
      ['onDelete', 'A'],
      ['onReorder', ['B', 'A', 'C']],
      ['onSelect', 'C'],
    ]);
    // a deleted shape leaves no highlighted row, and the highlight does not follow the props
    await setProps(page, { shapes: abc.filter((s) => s.id !== 'C') });
    await expect.poll(() => page.locator('.layer-row.selected').count()).toBe(0);
  });
});

describe('StatusBar', () => {
  test('readouts: scale, tool, pointer, zoom, value and the unsaved mark follow the props', async () => {
    const page = await openPanel('status', { currentTool: 'select' });
    const scale = page.locator('.scale-box');
    expect(await scale.innerText()).toBe('Not calibrated');
    expect(await scale.getAttribute('class')).not.toContain('calibrated');
    expect(await page.locator('.tool-indicator').innerText()).toBe('SELECT');
    expect(await page.locator('.coords').innerText()).toBe('X:0 Y:0');
    expect(await page.locator('.zoom').innerText()).toBe('100%');
    expect(await page.locator('.readout').count()).toBe(0);
    expect(await page.locator('.unsaved').count()).toBe(0);

    await setProps(page, {
      currentTool: 'polygon',
      calibration: {
        pixelDistance: 120.4,
        realDistance: 10,
        unit: 'ft',
        pointA: { x: 0, y: 0 },
        pointB: { x: 120.4, y: 0 },
        scaleFactor: 12.04,
      },
      mouseX: 640,
      mouseY: 12,
      zoomLevel: 150,
      hasUnsavedChanges: true,
      selectedShape: shape('r', { area: 250, unit: 'ft', measurement: 250 }),
    });
    await expect.poll(() => scale.innerText()).toBe('1 ft = 12.0 px');
    expect(await scale.getAttribute('class')).toContain('calibrated');
    expect(await page.locator('.tool-indicator').innerText()).toBe('POLYGON');
    expect(await page.locator('.coords').innerText()).toBe('X:640 Y:12');
    expect(await page.locator('.zoom').innerText()).toBe('150%');
    expect(await page.locator('.readout').innerText()).toBe('Area: 250.00 ft²');
    expect(await page.getByTitle('Unsaved changes').innerText()).toBe('●');

    const cases: [Record<string, unknown>, string][] = [
      [{ type: 'line', length: 0.5, unit: 'm' }, 'Len: 50.0 cm'],
      [{ type: 'freehand', measurement: 2.5, unit: 'm' }, '2.50 m'],
      [{ area: 0, measurement: 0 }, 'rectangle'],
    ];
    for (const [fields, text] of cases) {
      await setProps(page, { selectedShape: shape('s', fields) });
      await expect.poll(() => page.locator('.readout').innerText()).toBe(text);
    }
    await setProps(page, { hasUnsavedChanges: false, selectedShape: null });
    await expect.poll(() => page.locator('.unsaved').count()).toBe(0);
    expect(await page.locator('.readout').count()).toBe(0);
  });

  test('the thirteen events, each from its control; menu items close the menu before their event', async () => {
    const page = await openPanel('status', {
      currentTool: 'select',
      recentFiles: [{ path: 'C:\\Users\\ana\\plans\\plan.kestrovane', name: 'Stored name', date: 5 }],
    });
    const file = page.getByTitle('File menu');
    const item = (text: string) => page.locator('.menu-item', { hasText: text });
    for (const text of ['New Project', 'Open…', 'plan.kestrovane', 'Save', 'Save As…', 'Share File', 'Print…']) {
      await file.click();
      await item(text).first().click();
      await expect.poll(() => page.locator('.file-menu').count()).toBe(0);
    }
    for (const title of [
      'Import File (Ctrl+I)',
      'Remove Background',
      'Undo (Ctrl+Z)',
      'Redo (Ctrl+Shift+Z)',
      'Calibrate Scale',
      'Help (F1)',
    ]) {
      await page.getByTitle(title).click();
    }
    expect(await events(page)).toEqual([
      ['onNew', null, false],
      ['onOpen', null, false],
      ['onOpenRecent', { path: 'C:\\Users\\ana\\plans\\plan.kestrovane', name: 'Stored name' }, false],
      ['onSave', null, false],
      ['onSaveAs', null, false],
      ['onShareFile', null, false],
      ['onPrint', null, false],
      ['onImport', null, false],
      ['onRemoveBackground', null, false],
      ['onUndo', null, false],
      ['onRedo', null, false],
      ['onCalibrate', null, false],
      ['onShowHelp', null, false],
    ]);
  });

  test('the File menu: opens upward, lists the recent files, and closes only by the rules', async () => {
    const page = await openPanel('status', { currentTool: 'select' });
    const file = page.getByTitle('File menu');
    const menu = page.locator('.file-menu');
    expect(await file.innerText()).toContain('▾');
    await file.click();
    expect(await file.innerText()).toContain('▴');
    expect(await file.getAttribute('class')).toContain('active');
    expect(await page.locator('footer').getAttribute('class')).toContain('status-bar-menu-open');
    expect(await page.locator('footer').evaluate((f) => getComputedStyle(f).zIndex)).toBe('10000');
    const fileBox = (await file.boundingBox())!;
    const menuBox = (await menu.boundingBox())!;
    expect(menuBox.y + menuBox.height).toBeCloseTo(fileBox.y - 6, 0);
    expect(menuBox.x).toBeCloseTo(fileBox.x, 0);
    expect(menuBox.width).toBeGreaterThanOrEqual(240);
    expect((await menu.innerText()).split('\n').filter(Boolean)).toEqual(
      [
        '📄',
        'New Project',
        'Ctrl+N',
        '📂',
        'Open…',
        'Ctrl+O',
        'Recent Files',
        'No recent files',
        '💾',
        'Save',
        'Ctrl+S',
        '💾',
        'Save As…',
        'Ctrl+Shift+S',
        '🔗',
        'Share File',
        '🖨',
        'Print…',
        'Ctrl+P',
      ].map((t) => (t === 'Recent Files' ? 'RECENT FILES' : t)),
    );

    // clicks inside the menu that hit no item, and Escape, leave it open
    await page.getByText('No recent files').click();
    await page.locator('.section-header').click();
    await page.keyboard.press('Escape');
    expect(await menu.count()).toBe(1);
    // the File button closes it again
    await file.click();
    expect(await menu.count()).toBe(0);
    // any other click reaching the window closes it
    await file.click();
    await page.locator('#outside').click();
    expect(await menu.count()).toBe(0);
    // a bar button raises its event and closes the menu as well
    await file.click();
    await page.getByTitle('Import File (Ctrl+I)').click();
    expect(await menu.count()).toBe(0);
    expect(await names(page)).toEqual(['onImport']);

    // the recent list follows its prop, newest first, names cut from Windows and POSIX paths
    await setProps(page, {
      recentFiles: [
        { path: 'C:\\shows\\plan.kestrovane', name: 'plan', date: 2 },
        { path: '/home/ana/hall.kestrovane', name: 'hall', date: 1 },
      ],
    });
    await file.click();
    const recent = page.locator('.recent-item');
    expect(
      await recent.evaluateAll((rs) =>
        rs.map((r) => [(r as HTMLElement).innerText.replace(/\s+/g, ' '), r.getAttribute('title')]),
      ),
    ).toEqual([
      ['🕐 plan.kestrovane', 'C:\\shows\\plan.kestrovane'],
      ['🕐 hall.kestrovane', '/home/ana/hall.kestrovane'],
    ]);
    expect(await page.getByText('No recent files').count()).toBe(0);
  });
});

describe('CalibrationModal', () => {
  const A = { x: 100, y: 200 };
  const B = { x: 400, y: 600 };
  const preview = async (page: Page) => (await page.locator('.preview').innerText()).split('\n').filter(Boolean);

  test('opens at 10 m with the measured distance and its preview; Apply confirms the record', async () => {
    const page = await openPanel('calibration', { pixelDistance: 250, pointA: A, pointB: B });
    expect(await page.locator('#calibration-title').innerText()).toBe('Set Calibration');
    expect(await page.locator('.measured').innerText()).toBe('Pixel distance measured: 250.0 px');
    expect(await page.locator('#distance').inputValue()).toBe('10');
    expect(await page.locator('#distance').getAttribute('inputmode')).toBe('decimal');
    expect(await page.locator('#unit').inputValue()).toBe('m');
    expect(await page.locator('#unit option').allInnerTexts()).toEqual(['mm', 'cm', 'm', 'km', 'in', 'ft', 'yd']);
    expect(await preview(page)).toEqual(['Scale factor:', '250.0 px = 10 m', '1 m =', '25.00 px']);
    expect(await page.locator('.warning').count()).toBe(0);
    await page.getByText('Apply Calibration').click();
    const [[name, record]] = await events(page);
    expect(name).toBe('onConfirm');
    expect(record).toEqual({ pixelDistance: 250, realDistance: 10, unit: 'm', pointA: A, pointB: B, scaleFactor: 25 });
    expect(Object.keys(record as object)).toEqual([
      'pixelDistance',
      'realDistance',
      'unit',
      'pointA',
      'pointB',
      'scaleFactor',
    ]);
  });

  test('the distance box takes only numbers greater than 0, on Enter or on leaving it', async () => {
    const page = await openPanel('calibration', { pixelDistance: 500, pointA: A, pointB: B });
    const box = page.locator('#distance');
    await box.fill('12.5abc');
    await box.press('Enter');
    expect(await box.inputValue()).toBe('12.5');
    expect(await preview(page)).toEqual(['Scale factor:', '500.0 px = 12.5 m', '1 m =', '40.00 px']);
    for (const text of ['0', '-3', 'abc', '', '1e400']) {
      await box.fill(text);
      await box.press('Enter');
      expect(await box.inputValue()).toBe(text);
      expect((await preview(page))[1]).toBe('500.0 px = 12.5 m');
    }
    // A decimal comma is the decimal separator: "1,5" is 1.5, not 1 or 15.
    await box.fill('1,5');
    await box.press('Enter');
    expect(await box.inputValue()).toBe('1.5');
    expect((await preview(page))[1]).toBe('500.0 px = 1.5 m');
    await box.fill('1,234.5');
    await box.press('Enter');
    expect((await preview(page))[1]).toBe('500.0 px = 1.5 m');
    await box.fill('5');
    await box.press('Tab'); // leaving the box commits it
    await page.locator('#unit').selectOption('ft');
    expect(await preview(page)).toEqual(['Scale factor:', '500.0 px = 5 ft', '1 ft =', '100.00 px']);
    await page.getByText('Apply Calibration').click();
    expect((await events(page))[0]![1]).toMatchObject({ realDistance: 5, unit: 'ft', scaleFactor: 100 });
  });

  test.each([
    [49.9, true, '49.9 px'],
    [49.96, true, '50.0 px'],
    [50, false, '50.0 px'],
  ])('pixel distance %s: warning %s', async (px, warned, shown) => {
    const page = await openPanel('calibration', { pixelDistance: px });
    expect(await page.locator('.measured strong').innerText()).toBe(shown);
    expect(await page.locator('.warning').count()).toBe(warned ? 1 : 0);
    if (warned) {
      expect(await page.locator('.warning').innerText()).toBe(
        '⚠️ Short calibration distance may reduce accuracy. Use a longer reference line if possible.',
      );
    }
  });

  test('the veil closes only on a press and a release both on it: a drag out of the distance box keeps the dialog', async () => {
    const page = await openPanel('calibration', {});
    const box = page.locator('#distance');
    await box.fill('25');
    const b = (await box.boundingBox())!;
    const modal = (await page.locator('.modal').boundingBox())!;
    const gesture = async (from: [number, number], to: [number, number]) => {
      await page.mouse.move(...from);
      await page.mouse.down();
      await page.mouse.move(...to, { steps: 5 });
      await page.mouse.up();
    };
    await gesture([b.x + b.width - 4, b.y + b.height / 2], [10, 10]); // selecting the text, released on the veil
    await gesture([10, 10], [modal.x + 20, modal.y + 20]); // pressed on the veil, released in the box
    expect(await names(page)).toEqual([]);
    expect(await box.inputValue()).toBe('25');
    await gesture([10, 10], [30, 40]);
    expect(await names(page)).toEqual(['onClose']);
  });

  test('× , Cancel, the veil and Escape inside raise close; a click inside the box does not', async () => {
    const page = await openPanel('calibration', {});
    const veil = page.getByRole('button', { name: 'Close calibration dialog' });
    await page.locator('.hint').click();
    await page.locator('#calibration-title').click();
    expect(await names(page)).toEqual([]);
    await page.getByRole('button', { name: 'Close', exact: true }).click();
    await page.getByText('Cancel').click();
    await veil.click({ position: { x: 10, y: 10 } });
    await page.locator('#distance').press('Escape');
    await page.locator('#unit').press('Escape');
    await veil.focus();
    await page.keyboard.press('Escape');
    await page.locator('#distance').press('Enter');
    expect(await names(page)).toEqual(['onClose', 'onClose', 'onClose', 'onClose', 'onClose', 'onClose']);
    expect(await veil.evaluate((v) => getComputedStyle(v).zIndex)).toBe('10000');
  });
});
