import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { concatBytes, type Project } from '../model';
import { AppController } from '../app/controller.svelte';
import { blankPage } from '../model/project';
import { FakeCanvas, fakeDom, fakeHost, testLine, type FakeHost } from '../../tests/support/fakes';
import { buildArchive, readForOpen } from './archive';
import { AUTOSAVE_FILE } from './autosave';
import { MSG_NEW_PROJECT, defaultFileName, folderOf } from './fileOps';
import { RECENT_FILES_KEY } from './recent';
import { openZip } from './zip';

const line = (id: string) => testLine(id, 3, 4);

function memoryStorage() {
  const items = new Map<string, string>();
  return {
    items,
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
  };
}

interface Rig {
  ctl: AppController;
  canvas: FakeCanvas;
  host: FakeHost;
  storage: ReturnType<typeof memoryStorage>;
  toasts: string[];
}

/** A started controller with a canvas and a file system, past its start-up. */
async function started(answers: unknown[] = []): Promise<Rig> {
  const host = fakeHost(answers);
  const storage = memoryStorage();
  const ctl = new AppController({ host, ...fakeDom().deps, storage });
  const canvas = new FakeCanvas({ onShapesChange: (s) => ctl.handleShapesChange(s) });
  ctl.canvasEditor = canvas;
  const toasts: string[] = [];
  const show = ctl.showToast.bind(ctl);
  ctl.showToast = (text: string) => {
    toasts.push(text);
    show(text);
  };
  ctl.start();
  await vi.advanceTimersByTimeAsync(0);
  toasts.length = 0;
  host.fileCalls.length = 0;
  return { ctl, canvas, host, storage, toasts };
}

/** Draws a shape as the canvas reports it, leaving unsaved changes. */
function draw(rig: Rig, id = 's1') {
  const shape = line(id);
  rig.canvas.push([...rig.canvas.shapes, shape]);
  rig.ctl.handleShapeUpdate(shape);
}

function projectFile(project: Project): Uint8Array {
  return concatBytes(buildArchive(project, 'indented'));
}

const stored: Project = {
  version: '1.0.0',
  name: 'Hall A',
  pages: [{ ...blankPage('a', 'Ground'), shapes: [line('x1')] }, blankPage('b', 'Roof')],
  settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
};

const ASK_NEW = 'You have unsaved changes. Save before creating a new project?';
const ASK_OPEN = 'You have unsaved changes. Save before opening another project?';
const ASK_RECENT = 'You have unsaved changes. Save before opening?';

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('new project', () => {
  test('without unsaved changes: the blank project at once, no question', async () => {
    const rig = await started();
    await rig.ctl.newProject();
    expect(rig.host.asked).toEqual([]);
    expect(rig.toasts).toEqual([MSG_NEW_PROJECT]);
    expect(rig.ctl.currentProject!.pages.map((p) => p.name)).toEqual(['Page 1']);
  });

  test.each([
    ['Yes and the save succeeds', true, ['/s/one.kestrovane'], true],
    ['No', false, [], true],
    ['Yes and the save dialog is cancelled', true, [null], false],
  ] as const)('unsaved changes, %s', async (_, answer, savePaths, replaced) => {
    const rig = await started([answer]);
    draw(rig);
    rig.host.saveAnswers.push(...savePaths);
    await rig.ctl.newProject();
    expect(rig.host.asked.map((a) => [a.message, a.title, a.kind])).toEqual([[ASK_NEW, 'Unsaved Changes', 'warning']]);
    expect(rig.ctl.currentProject!.pages[0].shapes.length).toBe(replaced ? 0 : 1);
    expect(rig.ctl.hasUnsavedChanges).toBe(!replaced);
    if (savePaths[0]) expect(rig.host.files.has(savePaths[0])).toBe(true);
    if (replaced)
      expect([rig.ctl.currentFilePath, rig.ctl.activePageIndex, rig.ctl.selectedShape]).toEqual([null, 0, null]);
  });

  test('a failing question keeps the project and its file', async () => {
    const rig = await started([new Error('dialog failed')]);
    draw(rig);
    const old = rig.ctl.currentProject;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await rig.ctl.newProject();
    expect(warn).toHaveBeenCalledWith('[App] Question failed:', expect.any(Error));
    expect(rig.ctl.currentProject).toBe(old);
  });
});

describe('save and save as', () => {
  test('Save without a path asks through Save As, writes the archive, records the file and clears the mark', async () => {
    const rig = await started();
    draw(rig);
    rig.host.saveAnswers.push('/shows/hall.kestrovane');
    rig.canvas.drifted = 2;
    await rig.ctl.saveProject();
    expect(rig.host.saveOffers).toEqual(['Untitled_Project.kestrovane']);
    expect(rig.toasts).toEqual(['Auto-normalized 2 shape(s) before save', '✅ Project saved']);
    expect(console.log).toHaveBeenCalledWith('[Save] Canvas:', 1200, 'x', 716);
    expect(console.log).toHaveBeenCalledWith('[Save] First shape:', 'line', { x: 3, y: 4 });
    const read = readForOpen(rig.host.files.get('/shows/hall.kestrovane')!);
    expect(read.ok && read.project.pages[0].shapes.map((s) => s.id)).toEqual(['s1']);
    expect(read.ok && read.project.pages[0].savedCanvasWidth).toBe(1200);
    expect([rig.ctl.currentFilePath, rig.ctl.hasUnsavedChanges, rig.ctl.isLoading]).toEqual([
      '/shows/hall.kestrovane',
      false,
      false,
    ]);
    expect(rig.canvas.isAtSavedState()).toBe(true);
    expect(rig.ctl.recentFiles).toEqual([
      { path: '/shows/hall.kestrovane', name: 'Untitled Project', date: Date.now() },
    ]);
    // the second Save writes to the known path without a dialog
    draw(rig, 's2');
    await rig.ctl.saveProject();
    expect(rig.host.saveOffers).toHaveLength(1);
    expect(rig.host.fileCalls.filter((c) => c.startsWith('writeFile'))).toHaveLength(2);
  });

  test('a failed write shows the error and leaves path, recent list and mark as they were', async () => {
    const rig = await started();
    draw(rig);
    rig.host.saveAnswers.push('/ro/hall.kestrovane');
    rig.host.writeFailure = new Error('Permission denied');
    await rig.ctl.saveProject();
    expect(rig.toasts).toEqual(['❌ Error: Permission denied']);
    expect([rig.ctl.currentFilePath, rig.ctl.recentFiles, rig.ctl.hasUnsavedChanges, rig.ctl.isLoading]).toEqual([
      null,
      [],
      true,
      false,
    ]);
  });

  test('a failing save dialog shows the error; a cancelled one nothing', async () => {
    const rig = await started();
    rig.host.saveAnswers.push(new Error('no portal'), null);
    await rig.ctl.saveProjectAs();
    await rig.ctl.saveProjectAs();
    expect(rig.toasts).toEqual(['❌ Error: no portal']);
  });

  test.each([
    ['Untitled Project', 'Untitled_Project.kestrovane'],
    ['Hall A/B (North)', 'Hall_A_B__North_.kestrovane'],
    ['Zelt 😀', 'Zelt___.kestrovane'],
    ['', '.kestrovane'],
    [undefined, 'Untitled_Project.kestrovane'],
  ])('the default file name of %j is %s', (name, expected) => {
    expect(defaultFileName(name)).toBe(expected);
  });
});

describe('open', () => {
  test('opens the chosen file: first page shown, busy until the page is loaded, file recorded', async () => {
    const rig = await started();
    rig.host.files.set('/p/hall.kestrovane', projectFile(stored));
    rig.host.openAnswers.push('/p/hall.kestrovane');
    rig.ctl.activePageIndex = 0;
    await rig.ctl.openProject();
    expect(rig.ctl.currentProject!.name).toBe('Hall A');
    expect(rig.canvas.loaded.at(-1)!.name).toBe('Ground');
    expect([rig.ctl.activePageIndex, rig.ctl.currentFilePath, rig.ctl.hasUnsavedChanges]).toEqual([
      0,
      '/p/hall.kestrovane',
      false,
    ]);
    expect(rig.toasts).toEqual(['✅ Project loaded successfully']);
    expect([rig.ctl.isLoading, rig.ctl.loadingMessage]).toEqual([true, 'Loading project...']);
    rig.ctl.handlePageLoaded();
    expect(rig.ctl.isLoading).toBe(false);
    expect(JSON.parse(rig.storage.items.get(RECENT_FILES_KEY)!)[0]).toMatchObject({
      path: '/p/hall.kestrovane',
      name: 'Hall A',
    });
  });

  test('missing pictures are counted in the toast', async () => {
    const rig = await started();
    const p = structuredClone(stored);
    p.pages[1].imageData = 'assets/page_1.png';
    rig.host.files.set('/p/a.kestrovane', projectFile(p));
    rig.host.openAnswers.push('/p/a.kestrovane');
    await rig.ctl.openProject();
    expect(rig.toasts).toEqual(['⚠️ Project loaded (⚠️ 1 image(s) missing)']);
  });

  test.each([
    [
      'a file that is no archive',
      () => new TextEncoder().encode('plain'),
      '❌ Cannot read project file (not a valid zip archive)',
    ],
    ['a file that the host cannot read', null, '❌ Error: No such file: /p/x.kestrovane'],
  ])('%s: the message, and the open project untouched', async (_, bytes, message) => {
    const rig = await started();
    draw(rig);
    const before = rig.ctl.currentProject;
    if (bytes) rig.host.files.set('/p/x.kestrovane', bytes());
    rig.host.openAnswers.push('/p/x.kestrovane');
    rig.host.answers.push(false);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    await rig.ctl.openProject();
    expect(rig.toasts).toEqual([message]);
    expect([rig.ctl.currentProject, rig.ctl.hasUnsavedChanges, rig.ctl.isLoading, rig.ctl.recentFiles]).toEqual([
      before,
      true,
      false,
      [],
    ]);
  });

  test('a failing dialog shows "Error:" and its text; a cancelled one nothing', async () => {
    const rig = await started();
    vi.spyOn(console, 'error').mockImplementation(() => {});
    rig.host.openAnswers.push(new Error('dialog broke'), null);
    await rig.ctl.openProject();
    await rig.ctl.openProject();
    expect(rig.toasts).toEqual(['Error: dialog broke']);
    expect(console.error).toHaveBeenCalledWith('Error:', expect.any(Error));
  });

  test('Yes to saving, then a cancelled save dialog: nothing is opened and the changes stay', async () => {
    const rig = await started([true]);
    draw(rig);
    rig.host.saveAnswers.push(null);
    rig.host.files.set('/p/hall.kestrovane', projectFile(stored));
    rig.host.openAnswers.push('/p/hall.kestrovane');
    await rig.ctl.openProject();
    expect(rig.host.asked.map((a) => a.message)).toEqual([ASK_OPEN]);
    expect(rig.host.fileCalls).toEqual(['saveDialog']);
    expect(rig.ctl.currentProject!.pages[0].shapes.map((s) => s.id)).toEqual(['s1']);
    expect(rig.ctl.hasUnsavedChanges).toBe(true);
  });
});

describe('open recent', () => {
  test('opens the file, shows "✅ Project loaded", drops the busy layer at once', async () => {
    const rig = await started();
    rig.host.files.set('/p/hall.kestrovane', projectFile({ ...stored, settings: undefined }));
    await rig.ctl.openRecentProject('/p/hall.kestrovane');
    expect(rig.toasts).toEqual(['✅ Project loaded']);
    expect([rig.ctl.isLoading, rig.ctl.currentFilePath, rig.ctl.currentProject!.settings]).toEqual([
      false,
      '/p/hall.kestrovane',
      undefined,
    ]);
    expect(rig.canvas.loaded.at(-1)!.name).toBe('Ground');
  });

  test('a file that is gone: the host’s text, and its entries leave the list and storage', async () => {
    const rig = await started();
    rig.storage.items.set(
      RECENT_FILES_KEY,
      JSON.stringify([
        { path: '/gone', name: 'G', date: 1 },
        { path: '/kept', name: 'K', date: 2 },
      ]),
    );
    rig.ctl.recentFiles = [
      { path: '/gone', name: 'G', date: 1 },
      { path: '/kept', name: 'K', date: 2 },
    ];
    await rig.ctl.openRecentProject('/gone');
    expect(rig.toasts).toEqual(['❌ Could not open: No such file: /gone']);
    expect(rig.ctl.recentFiles.map((e) => e.path)).toEqual(['/kept']);
    expect(JSON.parse(rig.storage.items.get(RECENT_FILES_KEY)!).map((e: { path: string }) => e.path)).toEqual([
      '/kept',
    ]);
    expect(rig.ctl.isLoading).toBe(false);
  });

  test('Yes to saving, then a failed save: nothing is opened', async () => {
    const rig = await started([true]);
    draw(rig);
    rig.ctl.currentFilePath = '/ro/old.kestrovane';
    rig.host.writeFailure = new Error('disk full');
    rig.host.files.set('/p/hall.kestrovane', projectFile(stored));
    await rig.ctl.openRecentProject('/p/hall.kestrovane');
    expect(rig.host.asked.map((a) => a.message)).toEqual([ASK_RECENT]);
    expect(rig.toasts).toEqual(['❌ Error: disk full']);
    expect(rig.ctl.currentProject!.name).toBe('Untitled Project');
    expect(rig.ctl.currentFilePath).toBe('/ro/old.kestrovane');
  });
});

describe('the recent-file list', () => {
  test('one entry per path, newest first, at most five', async () => {
    const rig = await started();
    for (const n of [1, 2, 3, 4, 5, 6, 3]) {
      vi.advanceTimersByTime(1000);
      rig.ctl.addRecentFile(`/p/${n}.kestrovane`, `P${n}`);
    }
    expect(rig.ctl.recentFiles.map((e) => e.name)).toEqual(['P3', 'P6', 'P5', 'P4', 'P2']);
    expect(rig.ctl.recentFiles[0].date).toBe(Date.now());
    expect(JSON.parse(rig.storage.items.get(RECENT_FILES_KEY)!)).toEqual(rig.ctl.recentFiles);
    rig.ctl.addRecentFile('/P/3.kestrovane', undefined as unknown as string);
    expect(rig.ctl.recentFiles[0]).toEqual({ path: '/P/3.kestrovane', date: Date.now() });
  });
});

describe('share', () => {
  test.each([
    ['C:\\Plans\\hall.kestrovane', 'C:\\Plans'],
    ['/home/u/plans/hall.kestrovane', '/home/u/plans'],
    ['hall.kestrovane', ''],
  ])('the folder of %s is %s', (path, folder) => expect(folderOf(path)).toBe(folder));

  test('a saved project with unsaved changes is saved, then its folder opened', async () => {
    const rig = await started();
    rig.ctl.currentFilePath = '/p/hall.kestrovane';
    draw(rig);
    await rig.ctl.shareProjectFile();
    expect(rig.host.fileCalls).toEqual(
      ['writeFile /p/hall.kestrovane', 'focusWindow', 'openWithSystem /p'].filter((c) => c !== 'focusWindow'),
    );
    expect(rig.toasts.at(-1)).toBe('📁 Folder opened — attach the .kestrovane file to share');
  });

  test('a never-saved project whose save dialog is cancelled: no toast', async () => {
    const rig = await started();
    await rig.ctl.shareProjectFile();
    expect(rig.toasts).toEqual([]);
    expect(rig.host.opened).toEqual([]);
  });

  test('a folder that cannot be opened: the path instead', async () => {
    const rig = await started();
    rig.ctl.currentFilePath = '/p/hall.kestrovane';
    rig.host.openWithSystem = async () => {
      throw new Error('refused');
    };
    await rig.ctl.shareProjectFile();
    expect(rig.toasts).toEqual(['📁 Saved at: /p/hall.kestrovane']);
  });
});

describe('one file operation at a time', () => {
  test('Save pressed while Open waits for the host is refused; Open goes on', async () => {
    const rig = await started();
    rig.host.files.set('/p/hall.kestrovane', projectFile(stored));
    rig.host.openAnswers.push('/p/hall.kestrovane');
    rig.host.held = [];
    const opening = rig.ctl.openProject();
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.host.fileCalls).toEqual(['openDialog']);
    await rig.ctl.saveProject();
    await rig.ctl.saveProjectAs();
    expect(console.info).toHaveBeenCalledWith('[Files] saveProject refused: openProject is still running');
    expect(rig.host.fileCalls).toEqual(['openDialog']);
    rig.host.held.splice(0).forEach((go) => go());
    rig.host.held = null;
    await opening;
    expect(rig.ctl.currentProject!.name).toBe('Hall A');
    expect(rig.host.saveOffers).toEqual([]);
  });

  test('two saves at once write once', async () => {
    const rig = await started();
    rig.ctl.currentFilePath = '/p/a.kestrovane';
    draw(rig);
    rig.host.held = [];
    const first = rig.ctl.saveProject();
    const second = rig.ctl.saveProject();
    await vi.advanceTimersByTimeAsync(0);
    rig.host.held.splice(0).forEach((go) => go());
    rig.host.held = null;
    await Promise.all([first, second]);
    expect(rig.host.fileCalls.filter((c) => c.startsWith('writeFile'))).toEqual(['writeFile /p/a.kestrovane']);
  });

  test('the autosave tick during a Save As dialog is skipped; a Save during an autosave waits for it', async () => {
    const rig = await started();
    draw(rig);
    rig.host.held = [];
    const saving = rig.ctl.saveProjectAs();
    await vi.advanceTimersByTimeAsync(0);
    await rig.ctl.writeAutosave();
    expect(rig.host.fileCalls).toEqual(['saveDialog']);
    rig.host.held.splice(0).forEach((go) => go());
    rig.host.held = null;
    await saving; // cancelled

    rig.host.held = [];
    const autosaving = rig.ctl.writeAutosave();
    await vi.advanceTimersByTimeAsync(0);
    rig.ctl.currentFilePath = '/p/a.kestrovane';
    const save = rig.ctl.saveProject();
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.host.fileCalls).toEqual(['saveDialog', 'localDataDir']);
    rig.host.held.splice(0).forEach((go) => go());
    rig.host.held = null;
    await Promise.all([autosaving, save]);
    expect(rig.host.fileCalls.slice(1)).toEqual([
      'localDataDir',
      'createDir /data/kestrovane/',
      `writeFile /data/kestrovane/${AUTOSAVE_FILE}`,
      'writeFile /p/a.kestrovane',
    ]);
  });
});

describe('autosave', () => {
  test('every 300 s while unsaved: the compact archive in the local data folder, nothing else changed', async () => {
    const rig = await started();
    await vi.advanceTimersByTimeAsync(300_000);
    expect(rig.host.files.size).toBe(0); // nothing unsaved yet
    draw(rig);
    await vi.advanceTimersByTimeAsync(300_000);
    const bytes = rig.host.files.get(`/data/kestrovane/${AUTOSAVE_FILE}`)!;
    const zip = openZip(bytes);
    expect(zip.names).toEqual(['project.json', 'autosave.json']);
    expect(JSON.parse(new TextDecoder().decode(zip.read('autosave.json')!))).toEqual({
      timestamp: Date.now(),
      note: 'Auto-saved',
    });
    expect(new TextDecoder().decode(zip.read('project.json')!)).not.toContain('\n');
    expect([
      rig.ctl.hasUnsavedChanges,
      rig.ctl.currentFilePath,
      rig.ctl.recentFiles,
      rig.toasts,
      rig.ctl.isLoading,
    ]).toEqual([true, null, [], [], false]);
    expect(rig.canvas.calls).not.toContain('normalizeAllShapeData');
  });

  test.each([
    ['autoSave false', { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: false }],
    ['no settings', undefined],
  ])('a project with %s is never autosaved', async (_, settings) => {
    const rig = await started();
    rig.ctl.currentProject = { ...rig.ctl.currentProject!, settings };
    draw(rig);
    await vi.advanceTimersByTimeAsync(300_000);
    expect(rig.host.files.size).toBe(0);
  });

  test('a failure is logged as a warning only', async () => {
    const rig = await started();
    draw(rig);
    rig.host.writeFailure = new Error('disk full');
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await rig.ctl.writeAutosave();
    expect(warn).toHaveBeenCalledWith('[AutoSave] Failed:', rig.host.writeFailure);
    expect(rig.toasts).toEqual([]);
  });
});

describe('the close guard', () => {
  const Q1 = 'You have unsaved changes. Save before closing?';
  const Q2 = 'Are you sure you want to close without saving?';
  test.each([
    ['no unsaved changes', false, [], [], [], false, 0],
    ['Yes, and the save succeeds', true, [true], ['/p/a.kestrovane'], [Q1], true, 1],
    ['Yes, and the save is cancelled', true, [true], [null], [Q1], true, 0],
    ['No, then Yes', true, [false, true], [], [Q1, Q2], true, 1],
    ['No, then No', true, [false, false], [], [Q1, Q2], true, 0],
    ['a question fails', true, [new Error('gone')], [], [Q1], true, 0],
  ] as const)('%s', async (_, unsaved, answers, savePaths, asked, prevented, closes) => {
    const rig = await started([...answers]);
    if (unsaved) draw(rig);
    rig.host.saveAnswers.push(...savePaths);
    vi.spyOn(console, 'error').mockImplementation(() => {});
    const request = { preventDefault: vi.fn() };
    await rig.host.closeHandler!(request);
    expect(rig.host.asked.map((a) => a.message)).toEqual(asked);
    expect(request.preventDefault).toHaveBeenCalledTimes(prevented ? 1 : 0);
    expect(rig.host.closes).toBe(closes);
    expect(rig.ctl.closeConfirmed).toBe(closes === 1);
    if (asked.length)
      expect(rig.host.asked.every((a) => a.title === (a.message === Q1 ? 'Unsaved Changes' : 'Confirm Close'))).toBe(
        true,
      );
  });

  test('after a cancelled save a later close asks again; once decided, a close passes', async () => {
    const rig = await started([true, false, true]);
    draw(rig);
    await rig.host.closeHandler!({ preventDefault() {} });
    await rig.host.closeHandler!({ preventDefault() {} });
    expect(rig.host.asked).toHaveLength(3);
    const request = { preventDefault: vi.fn() };
    await rig.host.closeHandler!(request);
    expect(request.preventDefault).not.toHaveBeenCalled();
    expect(rig.host.asked).toHaveLength(3);
  });
});
