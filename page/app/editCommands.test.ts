import { describe, expect, test, vi } from 'vitest';
import { fakeCommandApp } from '../../tests/support/commandFake';
import { testLine } from '../../tests/support/fakes';
import { clearShapes, performRedo, performUndo } from './editCommands';

const shape = testLine('shape_1');

describe('undo, redo and clear', () => {
  test('an undo or redo that moves shows its toast and follows the saved step; one that cannot, nothing', () => {
    const app = fakeCommandApp();
    const canvas = app.canvasEditor!;
    performUndo(app);
    expect(app.log).toEqual([]);
    canvas.push([shape]);
    performUndo(app);
    performRedo(app);
    performRedo(app);
    expect(app.log).toEqual(['toast Undo', 'markSaved', 'toast Redo', 'markDirty']);
    app.canvasEditor = null;
    performUndo(app);
    expect(app.log.length).toBe(4);
  });

  test.each([
    [true, ['clearAllShapes', 'markDirty', 'toast Canvas cleared']],
    [false, []],
    [new Error('gone'), []],
  ])('the clear question answered %s', async (answer, after) => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const app = fakeCommandApp();
    app.answers = [answer];
    await clearShapes(app);
    expect(app.log).toEqual(['ask Clear all shapes on this page? (Clear Shapes, warning)', ...after]);
    warn.mockRestore();
  });
});
