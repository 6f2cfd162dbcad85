import { describe, expect, test, vi } from 'vitest';
import { fakeCommandApp } from '../../tests/support/commandFake';
import { testLine } from '../../tests/support/fakes';
import { COMMANDS } from './commands';
import { paletteMatch, runCommand, wholeNumber } from './palette';

const shape = testLine('shape_1');

const UNKNOWN = (text: string) => `toast Unknown command: /${text}. Try /zoom 150, /page add, /tags, /selfcheck`;
const EXPORT_USAGE = 'toast Usage: export pdf/png/csv';
const ZOOM_USAGE = 'toast Usage: zoom fit | zoom 100 | zoom 150';
const PAGE_USAGE = 'toast Usage: page add | page dup | page del';

describe('the palette', () => {
  // line typed → what ran (the fake's current page index is 2)
  test.each([
    ['calibrate', ['startCalibration']],
    ['cal', ['startCalibration']],
    ['  CAL  ', ['startCalibration']],
    ['calibrate now', ['startCalibration']],
    ['export pdf', ['quickExportPDF']],
    ['export png', ['quickExportPNG']],
    ['export csv', ['quickExportCSV']],
    ['export region', ['quickExportRegion']],
    ['export', [EXPORT_USAGE]],
    ['export svg', [EXPORT_USAGE]],
    ['export  pdf', [EXPORT_USAGE]],
    ['new', ['newProject']],
    ['zoom fit', ['zoomToFit']],
    ['zoom reset', ['resetView']],
    ['zoom 100', ['resetView']],
    ['ZOOM 150', ['zoomToLevel 1.5']],
    ['zoom 10', ['zoomToLevel 0.1']],
    ['zoom 500', ['zoomToLevel 5']],
    ['zoom 150.7', ['zoomToLevel 1.5']],
    ['zoom 150%', ['zoomToLevel 1.5']],
    ['zoom +200', ['zoomToLevel 2']],
    ['zoom 5', [ZOOM_USAGE]],
    ['zoom 600', [ZOOM_USAGE]],
    ['zoom  150', [ZOOM_USAGE]],
    ['zoom', [ZOOM_USAGE]],
    ['zoom x150', [ZOOM_USAGE]],
    ['undo', ['performUndo']],
    ['redo', ['performRedo']],
    ['clear', ['clearShapes']],
    ['page add', ['appendPage']],
    ['page dup', ['duplicatePage 2']],
    ['page duplicate', ['duplicatePage 2']],
    ['page del', ['removePage 2']],
    ['page delete', ['removePage 2']],
    ['page', [PAGE_USAGE]],
    ['page rename', [PAGE_USAGE]],
    ['selfcheck', ['toast ✅ Self-check OK (0 shapes)']],
    ['check', ['toast ✅ Self-check OK (0 shapes)']],
    ['opacity 50', []],
    ['opacity', []],
    ['', [UNKNOWN('')]],
    ['tags', [UNKNOWN('tags')]],
    ['/zoom 150', [UNKNOWN('/zoom 150')]],
    ['  Hello World ', [UNKNOWN('  Hello World ')]],
  ])('%j', (line, ran) => {
    const app = fakeCommandApp();
    runCommand(app, line);
    expect(app.log).toEqual(ran);
  });

  test.each([
    ['opacity 50', 0.5],
    ['opacity 0', 0],
    ['opacity 100', 1],
    ['opacity 50.7', 0.5],
    ['opacity 150', null],
    ['opacity -5', null],
    ['opacity half', null],
  ])('%j on a selected shape sets %s, without the unsaved mark', (line, opacity) => {
    const app = fakeCommandApp();
    app.selectedShape = shape;
    runCommand(app, line);
    expect(app.canvasEditor!.updates).toEqual(opacity === null ? [] : [['shape_1', { opacity }]]);
    expect(app.log).not.toContain('markDirty');
    expect(app.selectedShape).toBe(shape);
  });

  test('without a canvas the canvas commands do nothing and the self-check is unavailable', () => {
    const app = fakeCommandApp();
    app.canvasEditor = null;
    for (const line of ['zoom fit', 'zoom 150', 'zoom reset', 'selfcheck']) runCommand(app, line);
    expect(app.log).toEqual(['toast Self-check unavailable']);
  });

  test('a self-check with mismatches says how many and writes them to the console', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const app = fakeCommandApp();
    app.canvasEditor!.selfCheck = { ok: false, checked: 4, mismatches: 1, details: ['line:shape_1'] };
    runCommand(app, 'check');
    expect(app.log).toEqual(['toast ⚠️ Self-check: 1/4 mismatches']);
    expect(warn).toHaveBeenCalledWith('[SelfCheck] Geometry mismatches:', ['line:shape_1']);
    warn.mockRestore();
  });

  test.each([
    ['50', 50],
    ['50.7', 50],
    ['50%', 50],
    ['-3', -3],
    ['+7', 7],
    ['x1', null],
    ['', null],
    [undefined, null],
    ['.5', null],
  ])('whole number of %j is %s', (word, n) => {
    expect(wholeNumber(word)).toBe(n);
  });

  test('every palette phrase of the list reaches its own command', () => {
    for (const command of COMMANDS) {
      for (const phrase of command.palette ?? []) {
        const line = phrase.replace('#', String(command.range?.[0] ?? 0));
        expect(paletteMatch(line)?.command.id, line).toBe(command.id);
      }
    }
  });
});
