import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { concatBytes, type Project, type RecentFile } from '../model';
import { AppController } from '../app/controller.svelte';
import { blankPage } from '../model/project';
import { FakeCanvas, fakeDom, fakeHost, testLine, type FakeHost } from '../../tests/support/fakes';
import { buildArchive } from './archive';
import { AUTOSAVE_DEFAULT_S, AUTOSAVE_FILE } from './autosave';
import { MSG_COPY_OPENED } from './fileOps';
import { MSG_NO_COPY, RECOVER, newestCopy, recoveryQuestion } from './recovery';
import { RECENT_FILES_KEY } from './recent';

const AUTOSAVE_PATH = '/data/kestrovane/' + AUTOSAVE_FILE;
const TICK_MS = AUTOSAVE_DEFAULT_S * 1000;

const work: Project = {
  version: '1.0.0',
  name: 'Hall A',
  pages: [{ ...blankPage('a', 'Ground'), shapes: [testLine('x1')] }, blankPage('b', 'Roof')],
  settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
};

function autosaveOf(project: Project, at: number): Uint8Array {
  return concatBytes(buildArchive(project, 'autosave', () => at));
}

/** A question that stays open until the test answers it. */
function openQuestion() {
  let answer!: (yes: boolean) => void;
  let fail!: (err: Error) => void;
  const pending = new Promise<boolean>((resolve, reject) => {
    answer = resolve;
    fail = reject;
  });
  return { pending, answer, fail };
}

interface Rig {
  ctl: AppController;
  host: FakeHost;
  toasts: string[];
}

/**
 * A controller started as the host starts the page: after an ended web
 * process or not, with the files and recent list the program held.
 */
async function startedAfter(
  ended: boolean,
  files: [string, Uint8Array][],
  recent: RecentFile[],
  answers: unknown[] = [],
): Promise<Rig> {
  const host = fakeHost(answers);
  for (const [path, bytes] of files) host.files.set(path, bytes);
  const items = new Map([[RECENT_FILES_KEY, JSON.stringify(recent)]]);
  const storage = {
    getItem: (k: string) => items.get(k) ?? null,
    setItem: (k: string, v: string) => void items.set(k, v),
  };
  const ctl = new AppController({ host, ...fakeDom().deps, storage, webProcessEnded: ended });
  ctl.canvasEditor = new FakeCanvas({ onShapesChange: (s) => ctl.handleShapesChange(s) });
  const toasts: string[] = [];
  const show = ctl.showToast.bind(ctl);
  ctl.showToast = (text: string) => {
    toasts.push(text);
    show(text);
  };
  ctl.start();
  await vi.advanceTimersByTimeAsync(0);
  return { ctl, host, toasts };
}

const autosaveWrites = (host: FakeHost) => host.fileCalls.filter((c) => c === `writeFile ${AUTOSAVE_PATH}`).length;

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'info').mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the newest copy', () => {
  const saved: RecentFile = { path: '/shows/hall.kestrovane', name: 'Hall A', date: 2000 };
  test.each([
    ['an autosave newer than the last save', [autosaveOf(work, 3000)], [saved], ['autosave', AUTOSAVE_PATH, 3000]],
    ['an autosave older than the last save', [autosaveOf(work, 1000)], [saved], ['file', saved.path, 2000]],
    ['an autosave and no recent file', [autosaveOf(work, 1000)], [], ['autosave', AUTOSAVE_PATH, 1000]],
    ['no autosave', [], [saved], ['file', saved.path, 2000]],
    ['an autosave that is not an archive', [new Uint8Array([1, 2, 3])], [saved], ['file', saved.path, 2000]],
    ['a saved archive in the autosave place (no note)', [concatBytes(buildArchive(work, 'indented'))], [], null],
    ['nothing', [], [], null],
  ] as const)('%s', async (_, autosave, recent, expected) => {
    const host = fakeHost();
    if (autosave[0]) host.files.set(AUTOSAVE_PATH, autosave[0]);
    const copy = await newestCopy({
      host,
      recentFiles: [...recent],
      autosaveHeld: false,
      askAndRefocus: async () => false,
      showToast: () => {},
      openAutosaveCopy: async () => {},
      openRecentProject: async () => {},
    });
    expect(copy && [copy.kind, copy.path, copy.at]).toEqual(expected);
  });

  test('the question says what happened and names the copy', () => {
    const autosave = recoveryQuestion({ kind: 'autosave', path: AUTOSAVE_PATH, at: 3000 });
    expect(autosave).toMatch(/^KESTROVANE stopped unexpectedly and has started again\. .*autosaved at .*\?$/);
    expect(recoveryQuestion({ kind: 'file', path: '/shows/hall.kestrovane', at: 2000 })).toContain(
      'The newest copy of your work is /shows/hall.kestrovane, saved or opened at ',
    );
  });
});

describe('after the page ended', () => {
  test('a normal start asks nothing and autosaves as always', async () => {
    const rig = await startedAfter(false, [[AUTOSAVE_PATH, autosaveOf(work, 3000)]], []);
    expect(rig.host.asked).toEqual([]);
    expect(rig.ctl.autosaveHeld).toBe(false);
    rig.ctl.appendPage();
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(autosaveWrites(rig.host)).toBe(1);
  });

  test('the autosave is held until the answer; Yes opens the copy as unsaved work of no file', async () => {
    const copy = autosaveOf(work, 3000);
    const question = openQuestion();
    const recent = [{ path: '/shows/old.kestrovane', name: 'Old', date: 1000 }];
    const rig = await startedAfter(true, [[AUTOSAVE_PATH, copy]], recent, [question.pending]);
    expect(rig.host.asked.map((a) => [a.title, a.kind])).toEqual([[RECOVER.title, RECOVER.kind]]);
    expect(rig.host.asked[0]!.message).toBe(recoveryQuestion({ kind: 'autosave', path: AUTOSAVE_PATH, at: 3000 }));
    // the fresh start, changed while the question is open, is not autosaved over the copy
    rig.ctl.appendPage();
    await vi.advanceTimersByTimeAsync(3 * TICK_MS);
    expect(autosaveWrites(rig.host)).toBe(0);
    expect(rig.host.files.get(AUTOSAVE_PATH)).toBe(copy);

    rig.host.answers.push(false); // Open's question: do not save the changed blank project
    question.answer(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.ctl.currentProject!.pages.map((p) => p.name)).toEqual(['Ground', 'Roof']);
    expect(rig.ctl.currentProject!.pages[0]!.shapes.map((s) => s.id)).toEqual(['x1']);
    expect([rig.ctl.currentFilePath, rig.ctl.hasUnsavedChanges, rig.ctl.autosaveHeld]).toEqual([null, true, false]);
    expect(rig.ctl.recentFiles).toEqual(recent);
    expect(rig.toasts.at(-1)).toBe(MSG_COPY_OPENED);
    // from now on the recovered work is what the autosave keeps
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(autosaveWrites(rig.host)).toBe(1);
  });

  test('No keeps the fresh start and lets the autosave go on', async () => {
    const rig = await startedAfter(true, [[AUTOSAVE_PATH, autosaveOf(work, 3000)]], [], [false]);
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.host.asked).toHaveLength(1);
    expect(rig.ctl.currentProject!.pages.map((p) => p.name)).toEqual(['Page 1']);
    expect(rig.ctl.autosaveHeld).toBe(false);
    rig.ctl.appendPage();
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(autosaveWrites(rig.host)).toBe(1);
  });

  test('a failed question leaves the copy held, since nobody answered', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const rig = await startedAfter(true, [[AUTOSAVE_PATH, autosaveOf(work, 3000)]], [], [new Error('no dialog')]);
    await vi.advanceTimersByTimeAsync(0);
    expect(warn).toHaveBeenCalledWith('[Recovery] Question failed; the autosave file is kept:', expect.any(Error));
    rig.ctl.appendPage();
    await vi.advanceTimersByTimeAsync(TICK_MS);
    expect(autosaveWrites(rig.host)).toBe(0);
  });

  test('a saved file newer than the autosave is reopened as Open Recent opens it', async () => {
    const saved = concatBytes(buildArchive(work, 'indented'));
    const recent = [{ path: '/shows/hall.kestrovane', name: 'Hall A', date: 5000 }];
    const rig = await startedAfter(
      true,
      [
        [AUTOSAVE_PATH, autosaveOf(blankProjectLike(), 3000)],
        ['/shows/hall.kestrovane', saved],
      ],
      recent,
      [true],
    );
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.host.asked[0]!.message).toContain('/shows/hall.kestrovane');
    expect(rig.ctl.currentFilePath).toBe('/shows/hall.kestrovane');
    expect(rig.ctl.currentProject!.pages.map((p) => p.name)).toEqual(['Ground', 'Roof']);
    expect(rig.ctl.hasUnsavedChanges).toBe(false);
  });

  test('without any copy the user is told so, and nothing is held', async () => {
    const rig = await startedAfter(true, [], []);
    await vi.advanceTimersByTimeAsync(0);
    expect(rig.host.asked).toEqual([]);
    expect(rig.toasts.at(-1)).toBe(MSG_NO_COPY);
    expect(rig.ctl.autosaveHeld).toBe(false);
  });
});

function blankProjectLike(): Project {
  return { ...work, pages: [blankPage('page-1', 'Page 1')] };
}
