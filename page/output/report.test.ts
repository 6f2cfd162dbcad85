import { readFileSync } from 'node:fs';
import { describe, expect, it, vi } from 'vitest';
import type { Shape } from '../model';
import { createPDF, labelText, measurementText, toWinAnsi } from './report';
import {
  freehand,
  line,
  MM_PER_PT,
  pdfInfo,
  pdfPages,
  pdfWords,
  pngDataUrl,
  rect,
  scratchFile,
} from '../../tests/support/testFiles';

// the documents are read back by outside programs, which take their time on a busy machine
vi.setConfig({ testTimeout: 30_000 });

const PICTURE = pngDataUrl(64, 36);

function written(shapes: Shape[], width?: number, height?: number, ratio = 0.5625, image = PICTURE): string {
  const doc = createPDF(image, ratio, shapes, width, height);
  return scratchFile('report.pdf', new Uint8Array(doc.output('arraybuffer')));
}

/** The picture's drawing command on the first page: [width, height, x, y from the bottom] in millimetres. */
function placedPicture(path: string): number[] {
  const text = readFileSync(path, 'latin1');
  const m = /q\s+([\d.]+) 0 0 ([\d.]+) ([\d.]+) ([\d.]+) cm\s+\/I\d+ Do\s+Q/.exec(text);
  expect(m, 'an image drawn through one transform').not.toBeNull();
  return m!.slice(1, 5).map((v) => Number(v) * MM_PER_PT);
}

const rows = (n: number) => Array.from({ length: n }, (_, i) => line(`shape_${i}`, i + 1, { label: `row ${i + 1}` }));

describe('report table values', () => {
  it.each([
    ['a line by its length, stepped by formatMeasurement', line('a', 1500), '1.50 km'],
    ['a line without length falls back to measurement', line('a', 0, { measurement: 2.5 }), '2.50 m'],
    ['a zero line', line('a', 0, { measurement: 0 }), '-'],
    ['a line that lacks the field', line('a', 0, { length: undefined, measurement: 0.5 }), '50.0 cm'],
    ['an area in its own unit squared, two decimals', rect('r', 12.5, 14.2), '12.50 m²'],
    ['an area is never stepped', rect('r', 1500000, 10, { unit: 'cm' }), '1500000.00 cm²'],
    ['the area whatever showAs says', rect('r', 6, 10, { showAs: 'perimeter', measurement: 10 }), '6.00 m²'],
    ['a zero area shows measurement as a length', rect('r', 0, 10, { measurement: 10 }), '10.00 m'],
    ['zero area and zero measurement', rect('r', 0, 0, { measurement: 0 }), '-'],
    ['a freehand path by measurement', freehand('f', 0.004), '4.0 mm'],
    ['a missing unit counts as m', rect('r', 3, 7, { unit: undefined }), '3.00 m²'],
    ['a null unit counts as m', line('a', 0.5, { unit: null }), '50.0 cm'],
    ['an empty unit is written as stored', rect('r', 3, 7, { unit: '' }), '3.00 ²'],
    ['a value that is not a number is written unchanged', line('a', 'long' as unknown as number), 'long'],
  ])('%s', (_name, shape, expected) => {
    expect(measurementText(shape)).toBe(expected);
  });

  it('labels an unlabelled shape by its type and place counted from 1', () => {
    expect(labelText(rect('r', 1, 1, { type: 'polygon' }), 2)).toBe('polygon 3');
    expect(labelText(line('a', 1, { label: 'Wall' }), 0)).toBe('Wall');
  });

  it('writes characters the standard encoding lacks as "?" and keeps Windows-1252 ones as their byte', () => {
    expect(toWinAnsi('Café ² €“”–中')).toBe('Café ² \x80\x93\x94\x96?');
  });
});

describe('createPDF read back with poppler', () => {
  it('an empty shape list gives one A4 landscape page holding only the picture', () => {
    const path = written([]);
    const info = pdfInfo(path);
    expect(info.pages).toBe(1);
    expect(info.widthMm).toBeCloseTo(297, 1);
    expect(info.heightMm).toBeCloseTo(210, 1);
    expect(pdfPages(path)[0].trim()).toBe('');
  });

  it.each([
    // paper (mm), ratio, expected picture width and height (mm)
    ['A4 landscape, 1920 × 1080 canvas', 297, 210, 0.5625, 277, 155.8125],
    ['A4 landscape, tall area squeezed to H − 40', 297, 210, 0.75, 277, 170],
    ['A4 portrait, 400 × 300 area', 210, 297, 0.75, 190, 142.5],
    ['A3 portrait, very tall picture', 297, 420, 3, 277, 380],
    ['Letter landscape', 279, 216, 0.5, 259, 129.5],
  ])('%s: page size and picture placement', (_name, w, h, ratio, pw, ph) => {
    const path = written([line('a', 1)], w, h, ratio);
    const info = pdfInfo(path);
    expect(info.pages).toBe(2);
    expect(info.widthMm).toBeCloseTo(w, 1);
    expect(info.heightMm).toBeCloseTo(h, 1);
    const [width, height, x, yBottom] = placedPicture(path);
    expect(width).toBeCloseTo(pw, 2);
    expect(height).toBeCloseTo(ph, 2);
    expect(x).toBeCloseTo(10, 2);
    // top edge 10 mm below the top of the page
    expect(h - (yBottom + height)).toBeCloseTo(10, 2);
    // the same placement without a table
    expect(placedPicture(written([], w, h, ratio))[1]).toBeCloseTo(ph, 2);
  });

  it('writes the title, the headings and one row per shape with "²"', () => {
    const shapes = [
      rect('r1', 12.5, 14.2, { label: 'Stage' }),
      line('l1', 1500),
      rect('r2', 0, 0, { type: 'polygon', measurement: 0, unit: 'ft' }),
      freehand('f1', 3.25, { label: 'Cable run, north', unit: undefined }),
    ];
    const table = pdfPages(written(shapes))[1];
    const lines = table.split('\n').filter((l) => l.trim() !== '');
    expect(lines[0].trim()).toBe('Measurements');
    expect(lines[1].trim().split(/\s{2,}/)).toEqual(['Type', 'Label', 'Measurement', 'Unit']);
    expect(lines.slice(2).map((l) => l.trim().split(/\s{2,}/))).toEqual([
      ['rectangle', 'Stage', '12.50 m²', 'm'],
      ['line', 'line 2', '1.50 km', 'm'],
      ['polygon', 'polygon 3', '-', 'ft'],
      ['freehand', 'Cable run, north', '3.25 m', 'm'],
    ]);
  });

  it.each([
    ['A4 landscape', 297, 210, 28, 31],
    ['A4 portrait', 210, 297, 42, 45],
  ])('%s: the first table page and every further page hold their row counts', (_name, w, h, first, next) => {
    const total = first + next + 1;
    const pages = pdfPages(written(rows(total), w, h));
    expect(pages).toHaveLength(4);
    const rowLabels = (page: string) => [...page.matchAll(/row (\d+)/g)].map((m) => Number(m[1]));
    const range = (a: number, b: number) => Array.from({ length: b - a + 1 }, (_, i) => a + i);
    expect(rowLabels(pages[1])).toEqual(range(1, first));
    expect(rowLabels(pages[2])).toEqual(range(first + 1, first + next));
    expect(rowLabels(pages[3])).toEqual([total]);
    // title and headings only on the first table page
    expect(pages[1]).toContain('Measurements');
    expect(pages[2]).not.toContain('Measurements');
    expect(pages[2]).not.toContain('Type');
    expect(pdfInfo(written(rows(first), w, h)).pages).toBe(2);
  });

  it('writes a label beyond the standard encoding readably, and a long label unshortened', () => {
    const long = 'A label that is far longer than its seventy millimetre column and runs on';
    const page = pdfPages(
      written([line('a', 2, { label: 'Café “Nord” – 5 €, 中' }), line('b', 2, { label: long })]),
    )[1];
    expect(page).toContain('Café “Nord” – 5 €, ?');
    // it runs on beneath the Measurement column, where the text reader interleaves it with the value
    const cells = page.replace(/\s+/g, ' ');
    expect(cells).toContain('A label that is far longer than its seventy millimetre');
    expect(cells).toContain('column and runs on');
  });

  it('writes a label holding line breaks on its own row, as one line', () => {
    const labels = ['two\nlines', 'a\rb', 'c\r\nd', 'next'];
    const shapes = labels.map((label, i) => line(`l${i}`, 1, { label }));
    const words = pdfWords(written(shapes)).filter((w) => w.page === 1);
    // the Type column holds one word per row; every word of a row lies on that row's line
    const typeWords = words.filter((w) => w.text === 'line' && w.xMin < 40);
    expect(typeWords).toHaveLength(labels.length);
    const expected = [['two', 'lines'], ['a', 'b'], ['c', 'd'], ['next']];
    typeWords.forEach((typeWord, row) => {
      const labelWords = words.filter((w) => w.xMin >= 49 && w.xMin < 119 && Math.abs(w.yMax - typeWord.yMax) < 0.5);
      expect(labelWords.map((w) => w.text).join(' '), `row ${row + 1}`).toBe(expected[row].join(' '));
    });
    // nothing else lies in the Label column
    expect(words.filter((w) => w.xMin >= 49 && w.xMin < 119 && w.yMin > 32)).toHaveLength(7);
  });
});
