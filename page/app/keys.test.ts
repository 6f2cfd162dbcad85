import { describe, expect, test } from 'vitest';
import { fakeCommandApp, type FakeCommandApp } from '../../tests/support/commandFake';
import { testLine } from '../../tests/support/fakes';
import { handleKeyDown, type KeyEventLike } from './keys';

const shape = testLine('shape_1');

type Mods = Partial<Pick<KeyEventLike, 'ctrlKey' | 'metaKey' | 'shiftKey'>>;

function press(app: FakeCommandApp, key: string, mods: Mods = {}) {
  let prevented = false;
  handleKeyDown(app, {
    key,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    ...mods,
    preventDefault: () => {
      prevented = true;
    },
  });
  return prevented;
}

const field = { tagName: 'INPUT', style: {}, offsetWidth: 120 };
type Setup = (app: FakeCommandApp) => void;
const none: Setup = () => {};
const selected: Setup = (app) => (app.selectedShape = shape);
const polygon: Setup = (app) => (app.currentTool = 'polygon');
const typing: Setup = (app) => (app.focused = field);
const C = { ctrlKey: true };
const CS = { ctrlKey: true, shiftKey: true };
const M = { metaKey: true };

// key, modifiers, state before → what ran, whether the browser action was cancelled
const table: [string, Mods, Setup, string[], boolean][] = [
  ['v', {}, none, [], false],
  ['/', {}, none, ['later 10'], true],
  ['/', C, none, [], true],
  ['/', M, none, [], false],
  ['F1', {}, none, [], true],
  ['Escape', {}, none, ['cancelDrawing'], false],
  ['Escape', {}, (app) => (app.isSelectingArea = true), ['cancelAreaSelection'], false],
  ['Escape', {}, (app) => (app.isCalibrating = true), ['cancelCalibration'], false],
  ['Escape', {}, (app) => ((app.isSelectingArea = true), (app.isCalibrating = true)), ['cancelAreaSelection'], false],
  ['Escape', {}, (app) => ((app.helpOpen = true), (app.isCalibrating = true)), [], true],
  ['Delete', {}, selected, ['deleteShape shape_1', 'markDirty'], false],
  ['Backspace', {}, selected, ['deleteShape shape_1', 'markDirty'], false],
  ['Delete', {}, none, [], false],
  ['Delete', C, (app) => (selected(app), typing(app)), [], false],
  ['Enter', {}, polygon, ['finishPolygon'], false],
  ['Enter', C, polygon, ['finishPolygon'], false],
  ['Enter', {}, none, [], false],
  ['z', C, none, ['performUndo'], true],
  ['Z', C, none, ['performUndo'], true],
  ['z', M, none, ['performUndo'], true],
  ['z', C, polygon, ['performUndo'], true],
  ['z', C, (app) => (polygon(app), (app.canvasEditor!.polygonPoints = 2)), ['undoLastPolygonPoint'], true],
  ['Z', CS, none, ['performRedo'], true],
  ['y', C, none, ['performRedo'], true],
  ['Y', C, none, ['performRedo'], true],
  ['Y', CS, none, [], false],
  ['d', C, selected, ['duplicateShape shape_1', 'wakePointerTracking'], true],
  ['d', C, none, [], true],
  ['D', CS, selected, [], false],
  ['c', C, none, ['copySelection'], true],
  ['c', C, (app) => (app.canvasEditor!.copies = false), ['copySelection', 'toast Select a shape first'], true],
  ['c', C, typing, [], false],
  ['v', C, none, ['pasteShape', 'toast Nothing to paste'], true],
  [
    'v',
    C,
    (app) => (app.canvasEditor!.pasteId = 'shape_9'),
    ['pasteShape', 'wakePointerTracking', 'selectShape shape_9'],
    true,
  ],
  ['v', C, typing, [], false],
  ['o', C, none, ['openProject'], true],
  ['O', CS, none, [], false],
  ['s', C, none, ['saveProject'], true],
  ['S', C, none, [], false],
  ['S', CS, none, ['saveProjectAs'], true],
  ['s', CS, none, ['saveProjectAs'], true],
  ['i', C, none, ['importFile'], true],
  ['n', C, none, ['newProject'], true],
  ['p', C, none, ['openPrintDialog'], true],
  ['p', C, typing, ['openPrintDialog'], true],
  ['z', C, typing, ['performUndo'], true],
  ['/', C, typing, [], true],
  ['F1', {}, typing, [], false],
  ['l', {}, typing, [], false],
  ['Delete', {}, (app) => (selected(app), typing(app)), [], false],
  ['Escape', {}, typing, [], false],
  ['Escape', C, typing, ['cancelDrawing'], false],
  ['q', {}, none, [], false],
  [' ', {}, none, [], false],
];

describe('the key table', () => {
  test.each(table)('%s %j', (key, mods, setup, ran, prevented) => {
    const app = fakeCommandApp();
    setup(app);
    app.log.length = 0;
    expect(press(app, key, mods)).toBe(prevented);
    expect(app.log).toEqual(ran);
  });

  test.each([
    ['v', 'select'],
    ['l', 'line'],
    ['r', 'rectangle'],
    ['c', 'circle'],
    ['p', 'polygon'],
    ['f', 'freehand'],
    ['m', 'measure'],
  ] as const)('%s chooses the %s tool; upper case, Ctrl or Command choose none', (key, tool) => {
    const app = fakeCommandApp();
    app.currentTool = tool === 'select' ? 'line' : 'select';
    const before = app.currentTool;
    press(app, key.toUpperCase(), { shiftKey: true });
    press(app, key, M);
    expect(app.currentTool).toBe(before);
    press(app, key, { shiftKey: false });
    expect(app.currentTool).toBe(tool);
    // Alt is not looked at
    app.currentTool = before;
    handleKeyDown(app, {
      key,
      ctrlKey: false,
      metaKey: false,
      shiftKey: false,
      altKey: true,
      preventDefault() {},
    } as KeyEventLike);
    expect(app.currentTool).toBe(tool);
  });

  test('Escape hides the selection and the properties panel; the help sheet goes first', () => {
    const app = fakeCommandApp();
    app.selectedShape = shape;
    app.showPropertiesPanel = true;
    app.helpOpen = true;
    press(app, 'Escape');
    expect([app.helpOpen, app.selectedShape, app.showPropertiesPanel]).toEqual([false, shape, true]);
    press(app, 'Escape');
    expect([app.selectedShape, app.showPropertiesPanel]).toEqual([null, false]);
  });

  test('"/" opens the palette emptied and focuses its input 10 ms later; F1 and Ctrl+/ open the help', () => {
    const app = fakeCommandApp();
    app.commandInput = 'old';
    press(app, '/');
    expect([app.commandPaletteOpen, app.commandInput]).toEqual([true, '']);
    app.flushLater();
    expect(app.log).toEqual(['later 10', 'focus palette input']);
    const help = fakeCommandApp();
    press(help, 'F1');
    expect(help.helpOpen).toBe(true);
    press(help, 'F1');
    expect(help.helpOpen).toBe(true);
    const ctrlSlash = fakeCommandApp();
    press(ctrlSlash, '/', C);
    expect([ctrlSlash.helpOpen, ctrlSlash.commandPaletteOpen]).toEqual([true, false]);
  });

  test('while the help is open, "/" opens the palette beneath it and the tool keys still act', () => {
    const app = fakeCommandApp();
    app.helpOpen = true;
    press(app, 'l');
    press(app, '/');
    expect([app.currentTool, app.commandPaletteOpen, app.helpOpen]).toEqual(['line', true, true]);
    press(app, 'Escape');
    expect([app.commandPaletteOpen, app.helpOpen]).toEqual([false, true]);
    press(app, 'Escape');
    expect(app.helpOpen).toBe(false);
  });

  test.each([
    ['Escape', {}, [], false],
    ['Enter', {}, ['runCommand zoom 150'], false],
    ['F1', {}, [], true],
    ['s', C, [], true],
    ['v', {}, [], true],
    ['Delete', {}, [], true],
  ] as const)('with the palette open, %s only does what the palette says', (key, mods, ran, stillOpen) => {
    const app = fakeCommandApp();
    app.commandPaletteOpen = true;
    app.commandInput = 'zoom 150';
    app.selectedShape = shape;
    expect(press(app, key, mods)).toBe(false);
    expect(app.log).toEqual(ran);
    expect([app.commandPaletteOpen, app.helpOpen, app.currentTool]).toEqual([stillOpen, false, 'select']);
  });
});
