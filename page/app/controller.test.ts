import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Calibration, Shape } from '../model';
import { AppController } from './controller.svelte';
import { FakeCanvas, fakeDom, fakeHost, testLine, type FakeHost } from '../../tests/support/fakes';

const line = (id: string, x = 0) => testLine(id, x);

const calibration: Calibration = {
  pixelDistance: 100,
  realDistance: 10,
  unit: 'm',
  pointA: { x: 0, y: 0 },
  pointB: { x: 100, y: 0 },
  scaleFactor: 10,
};

interface Rig {
  ctl: AppController;
  canvas: FakeCanvas;
  host: FakeHost;
  dom: ReturnType<typeof fakeDom>;
}

/** A started controller with a canvas, past its start-up. */
async function started(answers: unknown[] = []): Promise<Rig> {
  const host = fakeHost(answers);
  const dom = fakeDom();
  const ctl = new AppController({ host, ...dom.deps });
  const canvas = new FakeCanvas({ onShapesChange: (s) => ctl.handleShapesChange(s) });
  ctl.canvasEditor = canvas;
  ctl.start();
  await vi.advanceTimersByTimeAsync(0);
  return { ctl, canvas, host, dom };
}

/** Draws a shape the way the canvas reports a finished line: history step, then update and create. */
function draw(rig: Rig, shape: Shape) {
  rig.canvas.push([...rig.canvas.shapes, shape]);
  rig.ctl.handleShapeUpdate(shape);
  rig.ctl.handleShapeUpdate(shape);
}

/** A project with pages "Page 1" .. "Page n", the last one current. */
async function withPages(n: number, answers: unknown[] = []): Promise<Rig> {
  const rig = await started(answers);
  for (let i = 1; i < n; i++) rig.ctl.appendPage();
  return rig;
}

const names = (ctl: AppController) => ctl.currentProject!.pages.map((p) => p.name);

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('start-up and tear-down', () => {
  test('start-up leaves one blank page, a clean mark, the saved history and the toast', async () => {
    const { ctl, canvas, dom, host } = await started();
    expect(ctl.currentProject).toMatchObject({ version: '1.0.0', name: 'Untitled Project' });
    expect(ctl.currentProject!.pages).toEqual([
      { id: 'page-1', name: 'Page 1', imageData: null, calibration: null, shapes: [], width: 1920, height: 1080 },
    ]);
    expect(ctl.currentProject!.settings).toEqual({ primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true });
    expect(ctl.activePageIndex).toBe(0);
    expect(ctl.hasUnsavedChanges).toBe(false);
    expect(canvas.loaded.map((p) => p.id)).toEqual(['page-1']);
    expect(canvas.calls).toContain('markHistorySaved');
    expect(ctl.toastVisible).toBe(true);
    expect(ctl.toastMessage).toBe('New project created');
    expect(dom.body.tabIndex).toBe(-1);
    expect(host.closeHandler).toBe(ctl.handleCloseRequested);
  });

  test('the window gets the focus 400 ms after start-up', async () => {
    const { host } = await started();
    expect(host.focusCalls).toBe(0);
    await vi.advanceTimersByTimeAsync(400);
    expect(host.focusCalls).toBe(1);
  });

  test('tear-down removes every listener, the autosave interval and the close guard', async () => {
    const { ctl, dom, host } = await started();
    expect(dom.count()).toBe(4);
    expect(ctl.autoSaveRunning).toBe(true);
    ctl.stop();
    expect(dom.count()).toBe(0);
    expect(ctl.autoSaveRunning).toBe(false);
    expect(host.unlistened).toBe(1);
    expect(vi.getTimerCount()).toBe(0);
  });

  test('a failed close-guard registration is a warning and start-up goes on', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const host = fakeHost();
    host.onCloseRequested = () => Promise.reject(new Error('no bridge'));
    const ctl = new AppController({ host, ...fakeDom().deps });
    ctl.start();
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledWith('[Close handler] Failed to register:', expect.any(Error));
    expect(ctl.toastMessage).toBe('New project created');
    warn.mockRestore();
  });

  test('the recent-file list is read at start-up; unreadable storage gives an empty list', async () => {
    const stored = [{ path: '/p/a.kestrovane', name: 'A', date: 5 }];
    for (const [text, expected] of [
      [JSON.stringify(stored), stored],
      ['not json', []],
      [null, []],
      ['{"path":"/p/a.kestrovane"}', []],
      // damaged entries go, a repeated path is kept once, at most five stay
      [
        JSON.stringify([
          null,
          3,
          { name: 'x' },
          { path: 9 },
          ...stored,
          { path: '/p/a.kestrovane', name: 'B', date: 1 },
        ]),
        stored,
      ],
      [
        JSON.stringify([1, 2, 3, 4, 5, 6].map((n) => ({ path: `/p/${n}`, name: '', date: n }))),
        [1, 2, 3, 4, 5].map((n) => ({ path: `/p/${n}`, name: '', date: n })),
      ],
    ] as const) {
      const ctl = new AppController({
        host: fakeHost(),
        ...fakeDom().deps,
        storage: { getItem: (k) => (k === 'kestrovane_recent' ? text : null), setItem() {} },
      });
      ctl.start();
      expect(ctl.recentFiles).toEqual(expected);
      ctl.stop();
    }
  });
});

describe('page operations', () => {
  test('adding a page names it by the page count, shows it and marks the project unsaved', async () => {
    const { ctl, canvas } = await started();
    ctl.appendPage();
    expect(names(ctl)).toEqual(['Page 1', 'Page 2']);
    expect(ctl.activePageIndex).toBe(1);
    expect(ctl.currentProject!.pages[1]).toMatchObject({ imageData: null, calibration: null, shapes: [], width: 1920 });
    expect(ctl.currentProject!.pages[1].id).toMatch(/^page-\d+$/);
    expect(canvas.loaded.at(-1)).toBe(ctl.currentProject!.pages[1]);
    expect(ctl.hasUnsavedChanges).toBe(true);
    expect(ctl.toastMessage).toBe('New page added');
  });

  test('switching takes the shapes and canvas size into the page left behind', async () => {
    const rig = await withPages(2);
    draw(rig, line('shape_a'));
    rig.ctl.selectedShape = line('shape_a');
    rig.ctl.showPropertiesPanel = true;
    rig.ctl.switchPage(0);
    const left = rig.ctl.currentProject!.pages[1];
    expect(left.shapes.map((s) => s.id)).toEqual(['shape_a']);
    expect([left.savedCanvasWidth, left.savedCanvasHeight]).toEqual([1200, 716]);
    expect(rig.ctl.selectedShape).toBeNull();
    expect(rig.ctl.showPropertiesPanel).toBe(false);
    expect(rig.canvas.loaded.at(-1)!.name).toBe('Page 1');
  });

  test('a canvas that reports size 0 leaves the saved canvas size absent', async () => {
    const rig = await withPages(2);
    rig.canvas.width = 0;
    rig.canvas.height = 0;
    rig.ctl.switchPage(0);
    const left = rig.ctl.currentProject!.pages[1];
    expect('savedCanvasWidth' in left || 'savedCanvasHeight' in left).toBe(false);
  });

  test('switching to the current page does nothing', async () => {
    const rig = await withPages(2);
    const loads = rig.canvas.loaded.length;
    rig.ctl.switchPage(1);
    expect(rig.canvas.loaded.length).toBe(loads);
  });

  test('the zoom is read back 250 ms after a switch', async () => {
    const rig = await withPages(2);
    rig.ctl.zoomLevel = 180;
    rig.canvas.zoom = 180;
    rig.ctl.switchPage(0);
    await vi.advanceTimersByTimeAsync(249);
    expect(rig.ctl.zoomLevel).toBe(180);
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.ctl.zoomLevel).toBe(100);
  });

  test.each([
    // pages, current, deleted → current afterwards, names left
    [3, 1, 1, 1, ['Page 1', 'Page 3']],
    [3, 2, 2, 1, ['Page 1', 'Page 2']],
    [3, 2, 0, 1, ['Page 2', 'Page 3']],
    [3, 0, 2, 0, ['Page 1', 'Page 2']],
  ])('%i pages, page %i current, deleting %i leaves page %i current', async (n, current, del, after, left) => {
    const rig = await withPages(n);
    rig.ctl.switchPage(current);
    await rig.ctl.removePage(del);
    expect(names(rig.ctl)).toEqual(left);
    expect(rig.ctl.activePageIndex).toBe(after);
    expect(rig.canvas.loaded.at(-1)).toBe(rig.ctl.currentProject!.pages[after]);
    expect(rig.ctl.toastMessage).toBe('Page deleted');
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
  });

  test('the delete question names the page; No or a failing question changes nothing', async () => {
    for (const answer of [false, new Error('dialog failed')]) {
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
      const rig = await withPages(2, [answer]);
      rig.ctl.hasUnsavedChanges = false;
      const before = rig.ctl.currentProject;
      await rig.ctl.removePage(0);
      expect(rig.host.asked).toEqual([
        { message: 'Delete "Page 1"? This cannot be undone.', title: 'Delete Page', kind: 'warning' },
      ]);
      expect(rig.ctl.currentProject).toBe(before);
      expect(rig.ctl.hasUnsavedChanges).toBe(false);
      expect(rig.ctl.toastMessage).toBe('New page added');
      warn.mockRestore();
    }
  });

  test('the only page cannot be deleted, and nothing is asked', async () => {
    const rig = await started();
    await rig.ctl.removePage(0);
    expect(rig.host.asked).toEqual([]);
    expect(rig.ctl.toastMessage).toBe('Cannot delete the only page');
    expect(names(rig.ctl)).toEqual(['Page 1']);
  });

  test('deleting a page left of the current one reloads the current page from its snapshot', async () => {
    const rig = await withPages(3);
    draw(rig, line('shape_on_3'));
    await rig.ctl.removePage(0);
    expect(rig.ctl.activePageIndex).toBe(1);
    const shown = rig.canvas.loaded.at(-1)!;
    expect(shown.name).toBe('Page 3');
    expect(shown.shapes.map((s) => s.id)).toEqual(['shape_on_3']);
  });

  test('the snapshot for a deletion is taken after the question', async () => {
    const rig = await withPages(3);
    let answer!: (yes: boolean) => void;
    rig.host.ask = () => new Promise((ok) => (answer = ok));
    const removal = rig.ctl.removePage(0);
    draw(rig, line('drawn_while_asking'));
    answer(true);
    await removal;
    expect(rig.ctl.currentPage!.shapes.map((s) => s.id)).toEqual(['drawn_while_asking']);
  });

  test('a page added after deletions can repeat a name', async () => {
    const rig = await withPages(3);
    await rig.ctl.removePage(0);
    rig.ctl.appendPage();
    expect(names(rig.ctl)).toEqual(['Page 2', 'Page 3', 'Page 3']);
  });

  test('duplicating page 1 while page 3 is current keeps page 3 on the canvas, now at index 3', async () => {
    const rig = await withPages(3);
    const loads = rig.canvas.loaded.length;
    rig.ctl.duplicatePage(0);
    expect(names(rig.ctl)).toEqual(['Page 1', 'Page 1 (Copy)', 'Page 2', 'Page 3']);
    expect(rig.ctl.activePageIndex).toBe(3);
    expect(rig.canvas.loaded.length).toBe(loads);
    expect(rig.ctl.toastMessage).toBe('Duplicated "Page 1"');
    draw(rig, line('later'));
    rig.ctl.switchPage(0);
    expect(rig.ctl.currentProject!.pages[3].shapes.map((s) => s.id)).toEqual(['later']);
  });

  test('duplicating the current page copies the shapes drawn so far, deeply, under the same ids', async () => {
    const rig = await started();
    rig.ctl.currentPage!.calibration = calibration;
    draw(rig, line('shape_x'));
    rig.ctl.duplicatePage(0);
    const [source, copy] = rig.ctl.currentProject!.pages;
    expect(rig.ctl.activePageIndex).toBe(0);
    expect(copy.name).toBe('Page 1 (Copy)');
    expect(copy.id).not.toBe(source.id);
    expect(copy.shapes.map((s) => s.id)).toEqual(['shape_x']);
    expect(copy.calibration).toEqual(calibration);
    expect(copy.shapes[0]).not.toBe(source.shapes[0]);
    expect(copy.calibration).not.toBe(source.calibration);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
  });

  test('without a canvas the snapshot takes nothing and the zoom reads back as 100', async () => {
    const rig = await withPages(2);
    draw(rig, line('a'));
    rig.ctl.canvasEditor = null;
    rig.ctl.zoomLevel = 150;
    rig.ctl.switchPage(0);
    await vi.advanceTimersByTimeAsync(250);
    expect(rig.ctl.currentProject!.pages[1].shapes.map((s) => s.id)).toEqual(['a']);
    expect(rig.ctl.currentProject!.pages[1].savedCanvasWidth).toBeUndefined();
    expect(rig.ctl.zoomLevel).toBe(100);
  });
});

describe('background removal', () => {
  test('Yes clears picture, shapes, saved size and calibration; size fields stay; undo brings shapes only', async () => {
    const rig = await started();
    const page = rig.ctl.currentPage!;
    Object.assign(page, {
      imageData: 'data:image/png;base64,AAAA',
      calibration,
      originalWidth: 800,
      originalHeight: 600,
    });
    draw(rig, line('a'));
    rig.ctl.switchPage(0); // nothing: already current
    rig.ctl.takeSnapshot();
    rig.ctl.selectedShape = line('a');
    rig.ctl.showPropertiesPanel = true;
    rig.ctl.hasUnsavedChanges = false;
    await rig.ctl.handleRemoveBackground();
    expect(rig.host.asked[0]).toEqual({
      message: 'Remove background image and all shapes on this page?',
      title: 'Remove Background',
      kind: 'warning',
    });
    expect(rig.ctl.currentPage).toMatchObject({
      imageData: null,
      calibration: null,
      shapes: [],
      width: 1920,
      height: 1080,
      originalWidth: 800,
      originalHeight: 600,
    });
    expect(rig.ctl.currentPage!.savedCanvasWidth).toBeUndefined();
    expect(rig.canvas.calls).toContain('clearBackground');
    expect(rig.ctl.selectedShape).toBeNull();
    expect(rig.ctl.showPropertiesPanel).toBe(false);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
    expect(rig.ctl.toastMessage).toBe('Background and shapes removed');

    rig.ctl.performUndo();
    expect(rig.ctl.currentPage!.shapes.map((s) => s.id)).toEqual(['a']);
    expect(rig.ctl.currentPage).toMatchObject({ imageData: null, calibration: null });
    expect(rig.ctl.toastMessage).toBe('Undo');
  });

  test('No leaves the page as it was', async () => {
    const rig = await started([false]);
    draw(rig, line('a'));
    await rig.ctl.handleRemoveBackground();
    expect(rig.ctl.currentPage!.shapes.map((s) => s.id)).toEqual(['a']);
    expect(rig.canvas.calls).not.toContain('clearBackground');
  });
});

describe('shape records and the unsaved mark', () => {
  test('an update replaces the record in place, a new id goes on top, the selection follows', async () => {
    const rig = await started();
    rig.ctl.handleShapesChange([line('a'), line('b')]);
    rig.ctl.hasUnsavedChanges = false;
    rig.ctl.selectedShape = line('a');
    const moved = line('a', 50);
    rig.ctl.handleShapeUpdate(moved);
    rig.ctl.handleShapeUpdate(line('c'));
    const shapes = rig.ctl.currentPage!.shapes;
    expect(shapes.map((s) => s.id)).toEqual(['a', 'b', 'c']);
    expect(shapes[0]).toEqual(moved);
    expect(shapes[0]).not.toBe(moved);
    expect(rig.ctl.selectedShape).toBe(shapes[0]);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
  });

  test('a history step alone takes the list as it is and leaves the mark', async () => {
    const rig = await started();
    const list = [line('a')];
    rig.ctl.handleShapesChange(list);
    expect(rig.ctl.currentPage!.shapes).toBe(list);
    expect(rig.ctl.hasUnsavedChanges).toBe(false);
  });

  test('reordering follows the order, skips unknown ids, marks unsaved and logs', async () => {
    const log = vi.spyOn(console, 'log').mockImplementation(() => {});
    const rig = await started();
    rig.ctl.handleShapesChange([line('a'), line('b'), line('c')]);
    rig.ctl.handleShapesReordered({ order: ['c', 'zz', 'a', 'b'] });
    expect(rig.ctl.currentPage!.shapes.map((s) => s.id)).toEqual(['c', 'a', 'b']);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
    expect(log.mock.calls).toEqual([
      ['[App] handleShapesReordered:', ['c', 'zz', 'a', 'b']],
      ['[App] Shapes reordered and saved to project'],
    ]);
    log.mockRestore();
  });

  test('a calibration handed over by the canvas after a remap is stored on the page, mark untouched', async () => {
    const rig = await withPages(2);
    rig.ctl.hasUnsavedChanges = false;
    const before = rig.ctl.currentProject;
    rig.ctl.handleCalibrationChange({ ...calibration, scaleFactor: 12.5 });
    expect(rig.ctl.currentProject!.pages.map((p) => p.calibration?.scaleFactor ?? null)).toEqual([null, 12.5]);
    expect(rig.ctl.currentProject).not.toBe(before);
    expect(rig.ctl.hasUnsavedChanges).toBe(false);
  });

  test('select hides the properties panel; properties shows it', async () => {
    const rig = await started();
    rig.ctl.handleShapeProperties(line('a'));
    expect([rig.ctl.selectedShape?.id, rig.ctl.showPropertiesPanel]).toEqual(['a', true]);
    rig.ctl.handleShapeSelect(null);
    expect([rig.ctl.selectedShape, rig.ctl.showPropertiesPanel]).toEqual([null, false]);
  });

  test('the layer panel delete clears a matching selection and marks unsaved', async () => {
    const rig = await started();
    draw(rig, line('a'));
    rig.ctl.hasUnsavedChanges = false;
    rig.ctl.selectedShape = rig.ctl.currentPage!.shapes[0];
    rig.ctl.layerDelete('a');
    expect(rig.ctl.selectedShape).toBeNull();
    expect(rig.ctl.currentPage!.shapes).toEqual([]);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
  });

  test('a properties update goes to the canvas and merges the overlaid record', async () => {
    const rig = await started();
    draw(rig, line('a'));
    rig.ctl.selectedShape = rig.ctl.currentPage!.shapes[0];
    rig.ctl.propertiesUpdate({ label: 'Stage' });
    expect(rig.canvas.calls).toContain('updateShape a');
    expect(rig.ctl.currentPage!.shapes[0].label).toBe('Stage');
    expect(rig.ctl.selectedShape!.label).toBe('Stage');
  });

  test('undo and redo clear the mark on the saved step and set it elsewhere', async () => {
    const rig = await started();
    draw(rig, line('a'));
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
    rig.ctl.performUndo();
    expect(rig.ctl.hasUnsavedChanges).toBe(false);
    rig.ctl.performRedo();
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
    expect(rig.ctl.toastMessage).toBe('Redo');
  });

  test('an undo with nothing to undo shows nothing', async () => {
    const rig = await started();
    rig.ctl.performUndo();
    expect(rig.ctl.toastMessage).toBe('New project created');
  });
});

describe('toast', () => {
  test('a second message replaces the first and gets its own full 2000 ms', async () => {
    const rig = await started();
    rig.ctl.showToast('first');
    await vi.advanceTimersByTimeAsync(1500);
    rig.ctl.showToast('second');
    expect(rig.ctl.toastMessage).toBe('second');
    await vi.advanceTimersByTimeAsync(1999);
    expect(rig.ctl.toastVisible).toBe(true);
    await vi.advanceTimersByTimeAsync(1);
    expect(rig.ctl.toastVisible).toBe(false);
  });
});

describe('side panels at the window edges', () => {
  test.each([
    // moves in a 1200 px window → [left, right] after the last one
    [[20], [true, false]],
    [[21], [false, false]],
    [
      [20, 200],
      [true, false],
    ],
    [
      [20, 201],
      [false, false],
    ],
    [[1180], [false, true]],
    [[1179], [false, false]],
    [
      [1180, 920],
      [false, true],
    ],
    [
      [1180, 919],
      [false, false],
    ],
  ])('pointer at x = %j', async (xs, expected) => {
    const rig = await started();
    for (const x of xs) rig.ctl.handleMouseMove({ clientX: x });
    expect([rig.ctl.leftPanelOpen, rig.ctl.rightPanelOpen]).toEqual(expected);
  });

  test('a pointer move clears an inline pointer-events block of the body', async () => {
    const rig = await started();
    rig.dom.body.style.pointerEvents = 'none';
    rig.ctl.handleMouseMove({ clientX: 600 });
    expect(rig.dom.body.style.pointerEvents).toBe('');
  });
});

describe('focus recovery', () => {
  test('a question asks, refocuses the window and wakes the pointer tracking three times', async () => {
    const rig = await started([true]);
    await vi.advanceTimersByTimeAsync(400); // past the start-up focus
    const appendedBefore = rig.dom.body.appended;
    const focusBefore = rig.host.focusCalls;
    const yes = await rig.ctl.askAndRefocus('Sure?', { title: 'T', kind: 'info' });
    expect(yes).toBe(true);
    expect(rig.host.asked).toEqual([{ message: 'Sure?', title: 'T', kind: 'info' }]);
    expect(rig.host.focusCalls).toBe(focusBefore + 1);
    await vi.advanceTimersByTimeAsync(500);
    expect(rig.dom.body.appended - appendedBefore).toBe(3);
  });

  test('anything but true is No; a failing question is passed on without refocusing', async () => {
    const rig = await started(['yes', new Error('gone')]);
    expect(await rig.ctl.askAndRefocus('a', { title: 't', kind: 'warning' })).toBe(false);
    const focusBefore = rig.host.focusCalls;
    await expect(rig.ctl.askAndRefocus('b', { title: 't', kind: 'warning' })).rejects.toThrow('gone');
    expect(rig.host.focusCalls).toBe(focusBefore);
  });

  test('a failing focus request is swallowed', async () => {
    const rig = await started([true]);
    rig.host.focusWindow = () => Promise.reject(new Error('no window'));
    await expect(rig.ctl.refocusAfterDialog()).resolves.toBeUndefined();
  });
});

describe('new project', () => {
  test('with unsaved changes it asks; Yes and No both start the new project', async () => {
    for (const answer of [true, false]) {
      const rig = await withPages(2, [answer]);
      expect(rig.ctl.hasUnsavedChanges).toBe(true);
      rig.ctl.currentFilePath = '/x/y.kestrovane';
      await rig.ctl.newProject();
      expect(rig.host.asked).toEqual([
        {
          message: 'You have unsaved changes. Save before creating a new project?',
          title: 'Unsaved Changes',
          kind: 'warning',
        },
      ]);
      expect(names(rig.ctl)).toEqual(['Page 1']);
      expect(rig.ctl.activePageIndex).toBe(0);
      expect(rig.ctl.currentFilePath).toBeNull();
      expect(rig.ctl.hasUnsavedChanges).toBe(false);
      expect(rig.ctl.toastMessage).toBe('New project created');
    }
  });

  test('a failing question keeps the unsaved project', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const rig = await withPages(2, [new Error('dialog failed')]);
    await rig.ctl.newProject();
    expect(names(rig.ctl)).toEqual(['Page 1', 'Page 2']);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
    warn.mockRestore();
  });

  test('what a new project leaves alone', async () => {
    const rig = await started();
    rig.ctl.currentTool = 'line';
    rig.ctl.leftPanelOpen = true;
    rig.ctl.definedArea = { left: 1, top: 2, width: 3, height: 4 };
    rig.ctl.isCalibrating = true;
    await rig.ctl.newProject();
    expect(rig.ctl.currentTool).toBe('line');
    expect(rig.ctl.leftPanelOpen).toBe(true);
    expect(rig.ctl.definedArea).toEqual({ left: 1, top: 2, width: 3, height: 4 });
    expect(rig.ctl.isCalibrating).toBe(true);
  });
});
