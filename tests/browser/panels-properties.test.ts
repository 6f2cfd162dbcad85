// The properties panel mounted alone in Chromium: what it shows for a shape,
// the events its controls raise, the display units and the circle quantity,
// typed dimensions taken or ignored, and dragging it by its header.
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { events, panelSuite, setProps } from './panel-support';
import { base } from './canvas-page';

const { open: openPanel } = panelSuite();

const rect = (fields: object = {}) => ({
  ...base,
  id: 'R',
  type: 'rectangle',
  x: 10,
  y: 10,
  width: 2,
  height: 3,
  rotation: 0,
  area: 6,
  perimeter: 10,
  measurement: 6,
  ...fields,
});
const line = (fields: object = {}) => ({
  ...base,
  id: 'L',
  type: 'line',
  start: { x: 0, y: 0 },
  end: { x: 10, y: 0 },
  length: 1,
  measurement: 1,
  ...fields,
});
const circle = (fields: object = {}) => ({
  ...base,
  id: 'C',
  type: 'circle',
  center: { x: 50, y: 50 },
  radiusX: 1,
  radiusY: 1,
  isEllipse: false,
  area: Math.PI,
  perimeter: 2 * Math.PI,
  measurement: Math.PI,
  ...fields,
});
const poly = (fields: object = {}) => ({
  ...base,
  id: 'P',
  type: 'polygon',
  points: [],
  closed: true,
  area: 6,
  perimeter: 12,
  measurement: 6,
  ...fields,
});
const free = (fields: object = {}) => ({
  ...base,
  id: 'F',
  type: 'freehand',
  fillColor: 'transparent',
  points: [],
  path: '',
  measurement: 2,
  ...fields,
});

/** The panel's events as [name, detail], dropping what it raised so far. */
async function take(page: Page): Promise<[string, unknown][]> {
  const all = (await events(page)).map((e) => [e[0], e[1]] as [string, unknown]);
  await page.evaluate(() => (window as unknown as { __events: unknown[] }).__events.splice(0));
  return all;
}

/** Every row of the dimensions section as "name: value unit" (a select shows its choice). */
function rows(page: Page): Promise<string[]> {
  return page.locator('.info-section .info-row').evaluateAll((rs) =>
    rs.map((r) => {
      const name = r.querySelector('.info-label')!.textContent;
      const field = r.querySelector<HTMLInputElement | HTMLSelectElement>('input, select');
      const unit = r.querySelector('.info-unit')?.textContent;
      const value = field ? field.value : r.querySelector('.info-value')!.textContent;
      return [`${name}: ${value}`, unit].filter(Boolean).join(' ');
    }),
  );
}

const field = (page: Page, name: string) => page.getByRole('spinbutton', { name, exact: true });

/** Types `text` into the named number field and commits it with Enter. */
async function typeAndEnter(page: Page, name: string, text: string) {
  await field(page, name).fill(text);
  await field(page, name).press('Enter');
}

describe('PropertiesPanel', () => {
  test('common controls: what they show, and an update for every keystroke and movement', async () => {
    const page = await openPanel('properties', {
      shape: rect({ label: 'Stage', opacity: undefined, strokeWidth: undefined }),
    });
    expect(await page.locator('.panel-header').innerText()).toContain('Properties');
    expect(await page.locator('#shape-label').inputValue()).toBe('Stage');
    expect(await page.locator('#shape-label').getAttribute('placeholder')).toBe('Shape name...');
    expect(await page.getByText(/^Opacity: /).innerText()).toMatch(/^opacity: 100%$/i);
    expect(await page.locator('#shape-opacity').inputValue()).toBe('100');
    // the picker holds only six-digit hex colours: the default fill shows black there
    expect(await page.getByLabel('Fill color picker').inputValue()).toBe('#000000');
    expect(await page.getByLabel('Fill color hex').inputValue()).toBe('rgba(255, 176, 32, 0.15)');
    expect(await page.locator('#shape-fill-color').getAttribute('aria-label')).toBe('Fill color picker');
    expect(await page.getByLabel('Stroke color picker').inputValue()).toBe('#ffb020');
    expect(await page.getByLabel('Stroke color hex').inputValue()).toBe('#FFB020');
    expect(await page.locator('#shape-stroke-width').inputValue()).toBe('2');
    expect(await page.getByText(/^Stroke Width: /).textContent()).toBe('Stroke Width: 2px');

    await page.locator('#shape-label').press('End');
    await page.locator('#shape-label').pressSequentially('A!');
    await page.locator('#shape-opacity').press('ArrowLeft');
    await page.locator('#shape-stroke-width').press('ArrowRight');
    await page.getByLabel('Fill color picker').fill('#00ff00');
    await page.getByLabel('Stroke color hex').fill('#123');
    await page.getByLabel('Stroke color hex').press('Tab');
    await page.getByLabel('Fill color hex').press('End');
    await page.getByLabel('Fill color hex').pressSequentially('x');
    expect(await take(page)).toEqual([
      ['onUpdate', { label: 'StageA' }],
      ['onUpdate', { label: 'StageA!' }],
      ['onUpdate', { opacity: 0.99 }],
      ['onUpdate', { strokeWidth: 3 }],
      // a picker movement, then its commit
      ['onUpdate', { fillColor: '#00ff00' }],
      ['onUpdate', { fillColor: '#00ff00' }],
      // colour text is sent as typed, untested, and once more when committed
      ['onUpdate', { strokeColor: '#123' }],
      ['onUpdate', { strokeColor: '#123' }],
      ['onUpdate', { fillColor: 'rgba(255, 176, 32, 0.15)x' }],
    ]);

    // an opacity of 0 stays 0; a line has no fill row
    await setProps(page, { shape: line({ opacity: 0, strokeWidth: 5, fillColor: '' }) });
    await expect.poll(() => page.locator('#shape-opacity').inputValue()).toBe('0');
    expect(await page.getByText(/^Opacity: /).textContent()).toBe('Opacity: 0%');
    expect(await page.locator('#shape-stroke-width').inputValue()).toBe('5');
    expect(await page.locator('#shape-fill-color').count()).toBe(0);
    expect(await page.locator('#shape-label').inputValue()).toBe('');
  });

  test('the look: fixed, 320 px wide, above the dialog veils, with the section looks', async () => {
    const page = await openPanel('properties', { shape: rect() });
    const look = await page.locator('.properties-panel').evaluate((e) => {
      const s = getComputedStyle(e);
      return [e.classList.contains('panel'), s.position, s.width, s.zIndex];
    });
    expect(look).toEqual([true, 'fixed', '320px', '10001']);
    const style = (sel: string, ...props: string[]) =>
      page
        .locator(sel)
        .first()
        .evaluate((e, props) => props.map((p) => getComputedStyle(e).getPropertyValue(p)), props);
    expect(await style('.panel-header', 'cursor', 'user-select')).toEqual(['move', 'none']);
    expect(await style('.prop-group', 'text-transform', 'font-size', 'color')).toEqual([
      'uppercase',
      '11px',
      'rgb(153, 153, 153)',
    ]);
    expect(await style('.info-section', 'border-top-style')).toEqual(['solid']);
    expect(await style('.info-label', 'color')).toEqual(['rgb(85, 85, 85)']);
    const input = await style('.info-value-input', 'text-align', 'color', 'font-family');
    expect(input.slice(0, 2)).toEqual(['right', 'rgb(255, 176, 32)']);
    expect(input[2]).toContain('monospace');
    expect(await style('.info-value:not(.highlight)', 'color')).toEqual(['rgb(153, 153, 153)']);
    expect(await style('.info-value.highlight', 'color')).toEqual(['rgb(0, 217, 255)']);
    expect(await field(page, 'Width').evaluate((e: HTMLInputElement) => [e.step, e.min])).toEqual(['0.0001', '0.0001']);
  });

  test('rectangle: the unit converts what is shown, sends nothing, and a typed width goes back in the shape unit', async () => {
    const page = await openPanel('properties', { shape: rect() });
    expect(await rows(page)).toEqual([
      'Show as: area',
      'Unit: m',
      'Width: 2.0000 m',
      'Height: 3.0000 m',
      'Perimeter: 10.000 m',
      'Area: 6.000 m²',
    ]);
    await page.locator('#rect-show-as').selectOption('cm');
    expect(await rows(page)).toEqual([
      'Show as: area',
      'Unit: cm',
      'Width: 200.0000 cm',
      'Height: 300.0000 cm',
      'Perimeter: 1000.000 cm',
      'Area: 60000.000 cm²',
    ]);
    expect(await take(page)).toEqual([]);
    expect(await page.locator('#rect-show-as option').allTextContents()).toEqual([
      'mm',
      'cm',
      'm',
      'km',
      'in',
      'ft',
      'yd',
    ]);

    await typeAndEnter(page, 'Width', '250');
    expect(await take(page)).toEqual([
      ['onUpdate', { width: 2.5, area: 7.5, perimeter: 11, measurement: 7.5 }],
      ['onResizeShape', { shapeId: 'R', width: 2.5, height: 3 }],
    ]);
    await page.locator('#rect-show-mode').selectOption('height');
    // the record's measurement becomes the chosen quantity at once (the height, 3 m)
    expect(await take(page)).toEqual([['onUpdate', { showAs: 'height', measurement: 3 }]]);

    // a new record of the same shape keeps the unit; another shape starts afresh
    await setProps(page, { shape: rect({ width: 2.5, area: 7.5, perimeter: 11, showAs: 'height' }) });
    await expect
      .poll(() => rows(page))
      .toEqual([
        'Show as: height',
        'Unit: cm',
        'Width: 250.0000 cm',
        'Height: 300.0000 cm',
        'Perimeter: 1100.000 cm',
        'Area: 75000.000 cm²',
      ]);
    await typeAndEnter(page, 'Height', '100');
    expect(await take(page)).toEqual([
      ['onUpdate', { height: 1, area: 2.5, perimeter: 7, measurement: 1 }],
      ['onResizeShape', { shapeId: 'R', width: 2.5, height: 1 }],
    ]);
    await setProps(page, { shape: rect({ id: 'R2', unit: 'ft', area: 0 }) });
    await expect
      .poll(() => rows(page))
      .toEqual(['Show as: area', 'Unit: ft', 'Width: 2.0000 ft', 'Height: 3.0000 ft', 'Perimeter: 10.000 ft']);
    await setProps(page, { shape: poly({ showAs: 'perimeter' }) });
    await expect
      .poll(() => rows(page))
      .toEqual(['Show as: perimeter', 'Unit: m', 'Perimeter: 12.000 m', 'Area: 6.000 m²']);
  });

  test('line: 1 m shown as 100 cm, 3 ft typed sends 0.9144 m; Enter, leaving the field and the spinner commit', async () => {
    const page = await openPanel('properties', { shape: line() });
    expect(await rows(page)).toEqual(['Show as: m', 'Length: 1.0000 m']);
    await page.locator('#line-show-as').selectOption('cm');
    expect(await rows(page)).toEqual(['Show as: cm', 'Length: 100.0000 cm']);
    await page.locator('#line-show-as').selectOption('ft');
    await typeAndEnter(page, 'Length', '3');
    const [[name, detail]] = await take(page);
    expect(name).toBe('onResizeShape');
    expect((detail as { length: number }).length).toBeCloseTo(0.9144, 12);
    expect(Object.keys(detail as object)).toEqual(['shapeId', 'length']);

    await page.locator('#line-show-as').selectOption('m');
    await field(page, 'Length').fill('2');
    expect(await take(page)).toEqual([]); // a keystroke is not a commit
    await field(page, 'Length').press('Tab');
    expect(await take(page)).toEqual([['onResizeShape', { shapeId: 'L', length: 2 }]]);
    await setProps(page, { shape: line({ length: 2, measurement: 2 }) });
    await expect.poll(() => field(page, 'Length').inputValue()).toBe('2.0000');
    await field(page, 'Length').press('ArrowUp');
    expect(await take(page)).toEqual([['onResizeShape', { shapeId: 'L', length: 2.0001 }]]);
  });

  test('committing 0, a negative number or an empty field sends nothing and keeps the typed text until a new value arrives', async () => {
    const page = await openPanel('properties', { shape: rect() });
    for (const text of ['0', '-2', '', '-0']) {
      await typeAndEnter(page, 'Width', text);
      await field(page, 'Width').press('Tab');
      expect(await field(page, 'Width').inputValue()).toBe(text);
    }
    expect(await take(page)).toEqual([]);
    await typeAndEnter(page, 'Height', '-1');
    // a record whose width and height are unchanged rewrites neither field
    await setProps(page, { shape: rect({ label: 'renamed' }) });
    await expect.poll(() => page.locator('#shape-label').inputValue()).toBe('renamed');
    expect(await field(page, 'Width').inputValue()).toBe('-0');
    expect(await field(page, 'Height').inputValue()).toBe('-1');
    // a new height is written, the unchanged width keeps its typed text
    await setProps(page, { shape: rect({ height: 4 }) });
    await expect.poll(() => field(page, 'Height').inputValue()).toBe('4.0000');
    expect(await field(page, 'Width').inputValue()).toBe('-0');
    expect(await take(page)).toEqual([]);
  });

  test('typed with real keys: a decimal comma reads as a point; grouping and values without finite results are refused', async () => {
    const page = await openPanel('properties', { shape: rect() });
    const typeKeys = async (name: string, text: string) => {
      await field(page, name).selectText();
      await field(page, name).pressSequentially(text);
      await field(page, name).press('Enter');
    };
    await typeKeys('Width', '1,5');
    expect(await take(page)).toEqual([
      ['onUpdate', { width: 1.5, area: 4.5, perimeter: 9, measurement: 4.5 }],
      ['onResizeShape', { shapeId: 'R', width: 1.5, height: 3 }],
    ]);
    // a grouped number, trailing text, and values whose area, perimeter or size are not finite
    await setProps(page, { shape: rect({ width: 1e300, area: 3e300, perimeter: 2e300, measurement: 3e300 }) });
    for (const [name, text] of [
      ['Height', '1,234.5'],
      ['Height', '2,5 m'],
      ['Height', '1e300'],
      ['Width', '1e309'],
      ['Width', '1.7e308'],
    ]) {
      await typeKeys(name!, text!);
      expect(await field(page, name!).inputValue(), text).toBe(text);
    }
    expect(await take(page)).toEqual([]);
    await typeKeys('Height', '2.5e2');
    expect((await take(page)).map((e) => e[0])).toEqual(['onUpdate', 'onResizeShape']);
  });

  test('after every accepted commit the field shows the value the shape has, also when nothing changed it', async () => {
    const page = await openPanel('properties', { shape: line({ length: 200, measurement: 200 }) });
    await field(page, 'Length').fill('50');
    await field(page, 'Length').press('Enter');
    expect(await take(page)).toEqual([['onResizeShape', { shapeId: 'L', length: 50 }]]);
    // no new record came back (a page without calibration keeps the line): the field says so
    await expect.poll(() => field(page, 'Length').inputValue()).toBe('200.0000');
    await field(page, 'Length').fill('75');
    await field(page, 'Length').press('Enter');
    await setProps(page, { shape: line({ length: 75, measurement: 75 }) });
    await expect.poll(() => field(page, 'Length').inputValue()).toBe('75.0000');
  });

  test('circle: Radius at first, then diameter, circumference and area typed as the radius in the shape unit', async () => {
    const page = await openPanel('properties', { shape: circle({ unit: 'ft' }) });
    expect(await rows(page)).toEqual(['Show as: radius', 'Radius: 1.0000 ft']);
    expect(await page.locator('#circle-show-as option').allTextContents()).toEqual([
      'Radius',
      'Diameter',
      'Circumference',
      'Area',
    ]);
    expect(await page.locator('#line-show-as, #rect-show-as, #poly-show-as, #free-show-as').count()).toBe(0);
    // no showAs: the radius is edited while the measurement sent is the area
    await typeAndEnter(page, 'Radius', '2');
    const resizeOf = (r: number) => ['onResizeShape', { shapeId: 'C', radius: r }];
    const updateOf = (r: number, measurement: number) => [
      'onUpdate',
      { radiusX: r, radiusY: r, isEllipse: false, area: Math.PI * r * r, perimeter: 2 * Math.PI * r, measurement },
    ];
    expect(await take(page)).toEqual([updateOf(2, 4 * Math.PI), resizeOf(2)]);

    await page.locator('#circle-show-as').selectOption('diameter');
    expect(await take(page)).toEqual([['onUpdate', { showAs: 'diameter', measurement: 2 }]]);
    expect(await rows(page)).toEqual(['Show as: diameter', 'Diameter: 2.0000 ft']);
    await setProps(page, { shape: circle({ unit: 'ft', showAs: 'diameter' }) });
    await typeAndEnter(page, 'Diameter', '3');
    expect(await take(page)).toEqual([updateOf(1.5, 3), resizeOf(1.5)]);

    await page.locator('#circle-show-as').selectOption('circumference');
    expect(await rows(page)).toEqual(['Show as: circumference', 'Circumference: 6.2832 ft']);
    await setProps(page, { shape: circle({ unit: 'ft', showAs: 'circumference' }) });
    await take(page);
    await typeAndEnter(page, 'Circumference', String(5 * Math.PI));
    const [, [, resize]] = (await take(page)) as [string, { radius: number }][];
    expect(resize.radius).toBeCloseTo(2.5, 12);

    await page.locator('#circle-show-as').selectOption('area');
    expect(await rows(page)).toEqual(['Show as: area', 'Area: 3.1416 ft²']);
    await setProps(page, { shape: circle({ unit: 'ft', showAs: 'area' }) });
    await take(page);
    await typeAndEnter(page, 'Area', String(9 * Math.PI));
    const [[, update], [, resized]] = (await take(page)) as [string, { radius: number; measurement: number }][];
    expect(resized.radius).toBeCloseTo(3, 12);
    expect(update.measurement).toBeCloseTo(9 * Math.PI, 9);
  });

  test('ellipse: both radii in the shape unit, no choices, isEllipse kept true', async () => {
    const page = await openPanel('properties', {
      shape: circle({ radiusX: 3, radiusY: 1.5, isEllipse: true, unit: 'cm', showAs: 'radius' }),
    });
    expect(await rows(page)).toEqual(['Radius X: 3.0000 cm', 'Radius Y: 1.5000 cm']);
    expect(await page.locator('.info-section select').count()).toBe(0);
    await typeAndEnter(page, 'Radius Y', '3');
    expect(await take(page)).toEqual([
      [
        'onUpdate',
        { radiusX: 3, radiusY: 3, isEllipse: true, area: 9 * Math.PI, perimeter: 6 * Math.PI, measurement: 3 },
      ],
      ['onResizeShape', { shapeId: 'C', radiusX: 3, radiusY: 3 }],
    ]);
  });

  test('freehand and polygon: the unit converts, a freehand length only updates its measurement', async () => {
    const page = await openPanel('properties', { shape: free() });
    expect(await rows(page)).toEqual(['Show as: m', 'Length: 2.0000 m']);
    await page.locator('#free-show-as').selectOption('mm');
    expect(await rows(page)).toEqual(['Show as: mm', 'Length: 2000.0000 mm']);
    await typeAndEnter(page, 'Length', '1500');
    expect(await take(page)).toEqual([['onUpdate', { measurement: 1.5 }]]);

    await setProps(page, { shape: poly() });
    await expect.poll(() => rows(page)).toEqual(['Show as: area', 'Unit: m', 'Perimeter: 12.000 m', 'Area: 6.000 m²']);
    expect(await page.locator('#poly-show-mode option').allTextContents()).toEqual(['Area', 'Perimeter']);
    await page.locator('#poly-show-as').selectOption('ft');
    expect(await rows(page)).toEqual(['Show as: area', 'Unit: ft', 'Perimeter: 39.370 ft', 'Area: 64.583 ft²']);
    expect(await page.locator('.info-section input').count()).toBe(0);
    await page.locator('#poly-show-mode').selectOption('perimeter');
    expect(await take(page)).toEqual([['onUpdate', { showAs: 'perimeter', measurement: 12 }]]);
    await setProps(page, { shape: poly({ area: 0, showAs: 'perimeter' }) });
    await expect.poll(() => rows(page)).toEqual(['Show as: perimeter', 'Unit: ft', 'Perimeter: 39.370 ft']);
  });

  test('dragged by its header: it starts centred, follows the pointer, and is centred while its left edge is past the window', async () => {
    const page = await openPanel('properties', { shape: rect() });
    const panel = page.locator('.properties-panel');
    const box = async () => (await panel.boundingBox())!;
    const start = await box();
    expect(start.x + start.width / 2).toBeCloseTo(600, 0);
    expect(start.y + start.height / 2).toBeCloseTo(400, 0);

    const header = (await page.locator('.panel-header').boundingBox())!;
    const grab = { x: header.x + 60, y: header.y + header.height / 2 };
    await page.mouse.move(grab.x, grab.y);
    await page.mouse.down();
    await page.mouse.move(grab.x - 200, grab.y + 50, { steps: 4 });
    await page.mouse.up();
    expect(await box()).toMatchObject({ x: start.x - 200, y: start.y + 50 });
    expect(await page.evaluate(() => String(window.getSelection()))).toBe('');

    // moving after the release leaves it where it is
    await page.mouse.move(10, 10);
    expect((await box()).x).toBe(start.x - 200);

    // past the left edge it shows centred, and placed again once the edge is back
    const now = await box();
    await page.mouse.move(now.x + 60, grab.y + 50);
    await page.mouse.down();
    await page.mouse.move(30, grab.y + 50, { steps: 3 });
    expect((await box()).x).toBeCloseTo(start.x, 0);
    await page.mouse.move(70, grab.y - 60, { steps: 3 });
    await page.mouse.up();
    expect(await box()).toMatchObject({ x: 10, y: start.y - 60 });

    // the close button starts no drag and raises close
    const close = page.getByRole('button', { name: 'Close properties' });
    const closeBox = (await close.boundingBox())!;
    await page.mouse.move(closeBox.x + 5, closeBox.y + 5);
    await page.mouse.down();
    await page.mouse.move(closeBox.x + 100, closeBox.y + 100, { steps: 3 });
    await page.mouse.up();
    expect((await box()).x).toBe(10);
    await close.click();
    expect(await take(page)).toEqual([['onClose', null]]);
  });

  test('at the 800 × 600 minimum window it fits, centred, and scrolls to its last row', async () => {
    const page = await openPanel('properties', { shape: rect() });
    await page.setViewportSize({ width: 800, height: 600 });
    const box = (await page.locator('.properties-panel').boundingBox())!;
    expect(box.height).toBeLessThanOrEqual(480);
    expect(box.x).toBeGreaterThanOrEqual(0);
    expect(box.y).toBeGreaterThanOrEqual(0);
    expect(box.x + box.width).toBeLessThanOrEqual(800);
    expect(box.y + box.height).toBeLessThanOrEqual(600);
    // the last row is reached by scrolling the body, and takes a click
    const area = page.locator('.info-row:has(.highlight)');
    await area.scrollIntoViewIfNeeded();
    const areaBox = (await area.boundingBox())!;
    expect(areaBox.y + areaBox.height).toBeLessThanOrEqual(box.y + box.height);
    await typeAndEnter(page, 'Height', '4');
    expect((await take(page)).map((e) => e[0])).toEqual(['onUpdate', 'onResizeShape']);
    expect((await page.locator('.panel-header').boundingBox())!.y).toBeGreaterThanOrEqual(0);
  });
});
