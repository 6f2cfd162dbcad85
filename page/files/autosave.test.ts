import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Project } from '../model';
import { defaultProject } from '../model/project';
import { AUTOSAVE_DEFAULT_S, Interval, autosaveSeconds, startAutoSaveTimer, type AutosaveController } from './autosave';

function fakeApp(project: Project | null, unsaved: boolean) {
  const app = {
    currentProject: project,
    hasUnsavedChanges: unsaved,
    writes: 0,
    async writeAutosave() {
      app.writes += 1;
    },
  } satisfies AutosaveController & { writes: number };
  return app;
}

const withSettings = (settings: Project['settings'] | undefined): Project => {
  const project = defaultProject();
  if (settings) project.settings = settings;
  else delete project.settings;
  return project;
};

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('autosave timer', () => {
  test.each([
    [null, AUTOSAVE_DEFAULT_S],
    [withSettings(undefined), 300],
    [withSettings({ primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true, autoSaveInterval: 60 }), 60],
    [withSettings({ primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true, autoSaveInterval: 0 }), 300],
  ])('interval for %j is %i s', (project, seconds) => {
    expect(autosaveSeconds(project)).toBe(seconds);
  });

  test.each([
    // autoSave setting, unsaved → writes after two intervals
    [true, true, 2],
    [true, false, 0],
    [false, true, 0],
    [undefined, true, 0],
  ])('autoSave %s, unsaved %s: %i writes', async (autoSave, unsaved, writes) => {
    const settings = autoSave === undefined ? undefined : { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave };
    const app = fakeApp(withSettings(settings as Project['settings']), unsaved);
    const timer = new Interval();
    startAutoSaveTimer(app, timer);
    await vi.advanceTimersByTimeAsync(600_000);
    expect(app.writes).toBe(writes);
    timer.stop();
  });

  test('starting again replaces the running interval; stop ends it', async () => {
    const app = fakeApp(defaultProject(), true);
    const timer = new Interval();
    startAutoSaveTimer(app, timer);
    startAutoSaveTimer(app, timer);
    expect(vi.getTimerCount()).toBe(1);
    expect(timer.running).toBe(true);
    timer.stop();
    expect(timer.running).toBe(false);
    expect(vi.getTimerCount()).toBe(0);
  });
});
