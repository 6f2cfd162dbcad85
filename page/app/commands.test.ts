import { describe, expect, test } from 'vitest';
import { COMMANDS, keyOf, keyText, shownKeys, toolTooltip } from './commands';

describe('the one list', () => {
  test('ids are unique and no key is bound twice', () => {
    const ids = COMMANDS.map((c) => c.id);
    expect(new Set(ids).size).toBe(ids.length);
    const keys = COMMANDS.flatMap((c) =>
      (c.keys ?? []).map(
        (k) => `${c.when ? c.id : ''} ${k.mod ?? '*'} ${k.shift ?? '*'} ${k.anyCase ? k.key.toLowerCase() : k.key}`,
      ),
    );
    expect(new Set(keys).size).toBe(keys.length);
  });

  test.each([
    ['select', 'Select (V)'],
    ['line', 'Line (L)'],
    ['rectangle', 'Rectangle (R)'],
    ['circle', 'Circle (C)'],
    ['polygon', 'Polygon (P)'],
    ['freehand', 'Freehand (F)'],
    ['measure', 'Measure (M)'],
  ] as const)('the %s tool tooltip is %j', (id, text) => {
    expect(toolTooltip(id)).toBe(text);
  });

  test('keys are written the way people read them', () => {
    expect(COMMANDS.filter((c) => c.help === 'Edit').map((c) => [shownKeys(c), c.label])).toEqual([
      [['Ctrl+Z'], 'Undo'],
      [['Ctrl+Shift+Z', 'Ctrl+Y'], 'Redo'],
      [['Ctrl+C'], 'Copy Shape'],
      [['Ctrl+V'], 'Paste Shape'],
      [['Ctrl+D'], 'Duplicate Shape'],
      [['Delete'], 'Delete Shape'],
      [['Esc'], 'Cancel / Deselect'],
    ]);
    expect(keyText({ key: 'F1' })).toBe('F1');
    // the File menu and the status bar name these
    expect(
      [
        'file.new',
        'file.open',
        'file.save',
        'file.saveAs',
        'file.print',
        'file.import',
        'edit.undo',
        'edit.redo',
        'help.open',
      ].map(keyOf),
    ).toEqual(['Ctrl+N', 'Ctrl+O', 'Ctrl+S', 'Ctrl+Shift+S', 'Ctrl+P', 'Ctrl+I', 'Ctrl+Z', 'Ctrl+Shift+Z', 'F1']);
  });
});
