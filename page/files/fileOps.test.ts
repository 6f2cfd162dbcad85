import { describe, expect, test, vi } from 'vitest';
import type { Project, ProjectPage, Shape } from '../model';
import { blankPage } from '../app/pages';
import { MSG_NEW_PROJECT, newProject, type FileOpsController } from './fileOps';

/** A controller fake that logs the helpers' calls in order. */
function fakeApp(unsaved: boolean, answer: boolean | Error) {
  const log: string[] = [];
  const app: FileOpsController & { log: string[] } = {
    log,
    currentProject: { version: '1.0.0', name: 'Old', pages: [blankPage('p1', 'A'), blankPage('p2', 'B')] } as Project,
    activePageIndex: 1,
    currentFilePath: '/shows/old.kestrovane',
    hasUnsavedChanges: unsaved,
    selectedShape: { id: 's' } as Shape,
    showPropertiesPanel: true,
    async askAndRefocus(message, options) {
      log.push(`ask ${message} (${options.title}, ${options.type})`);
      if (answer instanceof Error) throw answer;
      return answer;
    },
    async saveProject() {
      log.push('save');
    },
    async viewUpdated() {
      log.push('view');
    },
    showOnCanvas(page: ProjectPage) {
      log.push(`show ${page.name}`);
    },
    markSaved() {
      log.push('markSaved');
    },
    showToast(text) {
      log.push(`toast ${text}`);
    },
  };
  return app;
}

const ASK = 'ask You have unsaved changes. Save before creating a new project? (Unsaved Changes, warning)';

describe('new project', () => {
  test.each([
    [false, true, []],
    [true, true, [ASK, 'save']],
    [true, false, [ASK]],
  ])('unsaved %s, answer %s', async (unsaved, answer, before) => {
    const app = fakeApp(unsaved, answer);
    await newProject(app);
    expect(app.log).toEqual([...before, 'view', 'show Page 1', 'markSaved', `toast ${MSG_NEW_PROJECT}`]);
    expect(app.currentProject!.pages.map((p) => p.name)).toEqual(['Page 1']);
    expect([app.activePageIndex, app.currentFilePath, app.selectedShape, app.showPropertiesPanel]).toEqual([
      0, null, null, false,
    ]);
  });

  test('a failing question keeps the project and its file', async () => {
    const app = fakeApp(true, new Error('dialog failed'));
    const old = app.currentProject;
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    await newProject(app);
    expect(warn).toHaveBeenCalledWith('[App] Question failed:', expect.any(Error));
    warn.mockRestore();
    expect(app.log).toEqual([ASK]);
    expect(app.currentProject).toBe(old);
    expect(app.currentFilePath).toBe('/shows/old.kestrovane');
  });
});
