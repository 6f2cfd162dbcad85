import { describe, expect, it, vi } from 'vitest';
import type { Shape } from '../model';
import { CSV_COLUMNS, exportToCSV } from './csv';
import { freehand, line, readCsv, rect, scratchFile } from '../../tests/support/testFiles';

// the documents are read back by outside programs, which take their time on a busy machine
vi.setConfig({ testTimeout: 30_000 });

const HEADER = [...CSV_COLUMNS];
const CREATED = '2024-03-05T14:07:09.250Z';

/** The CSV written as the flows write it (UTF-8 bytes) and read back by Python's csv module. */
function readBack(shapes: Shape[]): string[][] {
  return readCsv(scratchFile('list.csv', new TextEncoder().encode(exportToCSV(shapes))));
}

describe('exportToCSV', () => {
  it('writes only the header line for no shapes', () => {
    expect(exportToCSV([])).toBe('ID,Type,Label,Measurement,Unit,Area,Perimeter,Created');
  });

  it('separates lines by one line feed and ends without a line break', () => {
    const text = exportToCSV([line('a', 1), line('b', 2)]);
    expect(text.split('\n')).toHaveLength(3);
    expect(text.endsWith('\n')).toBe(false);
    expect(text).not.toContain('\r');
  });

  const cases: [string, Shape, string[]][] = [
    ['a line by its length, four decimals', line('l', 12.5), ['l', 'line', '', '12.5000', 'm', '', '', CREATED]],
    [
      'a line whose length is zero takes measurement',
      line('l', 0, { measurement: 3 }),
      ['l', 'line', '', '3.0000', 'm', '', '', CREATED],
    ],
    [
      'a zero line leaves the cell empty',
      line('l', 0, { measurement: 0 }),
      ['l', 'line', '', '', 'm', '', '', CREATED],
    ],
    [
      'a rectangle shown as perimeter: perimeter in Measurement, its area in Area',
      rect('r', 6, 10, { showAs: 'perimeter', measurement: 10, label: 'Stage' }),
      ['r', 'rectangle', 'Stage', '10.0000', 'm', '6.0000', '10.0000', CREATED],
    ],
    [
      'numbers are never stepped or grouped',
      rect('r', 1234567.891, 0.00005, { unit: 'cm' }),
      ['r', 'rectangle', '', '1234567.8910', 'cm', '1234567.8910', '0.0001', CREATED],
    ],
    [
      'a drawn freehand path has no perimeter',
      freehand('f', 2.25),
      ['f', 'freehand', '', '2.2500', 'm', '', '', CREATED],
    ],
    [
      'a moved freehand path has one',
      freehand('f', 2.25, { perimeter: 2.25 }),
      ['f', 'freehand', '', '2.2500', 'm', '', '2.2500', CREATED],
    ],
    ['a missing unit reads m', line('l', 1, { unit: undefined }), ['l', 'line', '', '1.0000', 'm', '', '', CREATED]],
    ['a null unit reads m', line('l', 1, { unit: null }), ['l', 'line', '', '1.0000', 'm', '', '', CREATED]],
    [
      'an empty unit is written as stored',
      line('l', 1, { unit: '' }),
      ['l', 'line', '', '1.0000', '', '', '', CREATED],
    ],
    [
      'a label with a comma is quoted',
      line('l', 1, { label: 'Wall, north' }),
      ['l', 'line', 'Wall, north', '1.0000', 'm', '', '', CREATED],
    ],
    [
      'a label with a double quote',
      line('l', 1, { label: 'The "big" room' }),
      ['l', 'line', 'The "big" room', '1.0000', 'm', '', '', CREATED],
    ],
    [
      'a label with a line feed',
      line('l', 1, { label: 'two\nlines' }),
      ['l', 'line', 'two\nlines', '1.0000', 'm', '', '', CREATED],
    ],
    [
      'a label with a carriage return alone',
      line('l', 1, { label: 'two\rlines' }),
      ['l', 'line', 'two\rlines', '1.0000', 'm', '', '', CREATED],
    ],
    [
      'a label with a carriage return and a line feed',
      line('l', 1, { label: 'two\r\nlines' }),
      ['l', 'line', 'two\r\nlines', '1.0000', 'm', '', '', CREATED],
    ],
    ['UTF-8 text', line('l', 1, { label: 'Bühne – €' }), ['l', 'line', 'Bühne – €', '1.0000', 'm', '', '', CREATED]],
    [
      'a value that is not a number is written unchanged',
      line('l', 'n/a' as unknown as number),
      ['l', 'line', '', 'n/a', 'm', '', '', CREATED],
    ],
  ];
  it('writes each kind of record as the reader reads it back', () => {
    const rows = readBack(cases.map((c) => c[1]));
    expect(rows[0]).toEqual(HEADER);
    cases.forEach(([name, , row], i) => expect(rows[i + 1], name).toEqual(row));
    expect(rows).toHaveLength(cases.length + 1);
  });

  it('quotes only where needed: a carriage return is quoted like a line feed', () => {
    const text = exportToCSV([line('l', 1, { label: 'a\rb' }), line('m', 1, { label: 'x "y"' }), line('n', 1)]);
    const [, first, second, third] = text.split('\n');
    expect(first).toContain(',"a\rb",');
    expect(second).toContain(',"x ""y""",');
    expect(third).toBe(`n,line,,1.0000,m,,,${CREATED}`);
  });

  it('lists hidden and locked shapes like any other, in the order given', () => {
    const rows = readBack([line('a', 1, { visible: false }), rect('b', 2, 6, { locked: true }), line('c', 3)]);
    expect(rows.map((r) => r[0])).toEqual(['ID', 'a', 'b', 'c']);
  });

  it.each([
    ['missing', undefined],
    ['not a time', 'yesterday'],
    ['out of range', 8.64e15 + 1],
  ])('a shape whose createdAt is %s has an empty Created field and the others are written', (_name, createdAt) => {
    const rows = readBack([line('a', 1), line('b', 2, { createdAt }), line('c', 3)]);
    expect(rows.map((r) => r[7])).toEqual(['Created', CREATED, '', CREATED]);
  });
});
