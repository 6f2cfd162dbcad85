// The built program started as the host reloads it after its web process
// ended: it says so and offers the autosave file, which Yes opens as unsaved
// work; a normal start with the same file on disk asks nothing.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { DIST } from './harness';
import { appSuite, tabs, waitForToastSeen } from './app-support';

const page = (id: string, name: string) => ({
  id,
  name,
  imageData: null,
  calibration: null,
  shapes: [],
  width: 1920,
  height: 1080,
});

/** A folder whose local data folder holds an autosave of a two-page project; gives the root and the file. */
function rootWithAutosave(): { root: string; file: string } {
  const root = mkdtempSync(join(tmpdir(), 'kestrovane-recovery-'));
  const entries = join(root, 'entries');
  mkdirSync(entries);
  const project = {
    version: '1.0.0',
    name: 'Hall A',
    pages: [page('a', 'Ground'), page('b', 'Roof')],
    settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
  };
  writeFileSync(join(entries, 'project.json'), JSON.stringify(project));
  writeFileSync(join(entries, 'autosave.json'), JSON.stringify({ timestamp: Date.now(), note: 'Auto-saved' }));
  const data = join(root, 'data', 'com.kestrovane.app');
  mkdirSync(data, { recursive: true });
  const file = join(data, 'kestrovane_autosave.kestrovane');
  execFileSync('zip', ['-q', '-0', file, 'project.json', 'autosave.json'], { cwd: entries });
  return { root, file };
}

describe('after the web process ended', () => {
  const suite = appSuite(DIST);

  test('the page says it stopped and Yes opens the autosaved copy as unsaved work', async () => {
    const { root, file } = rootWithAutosave();
    const before = readFileSync(file);
    const app = await suite.open({ root, webProcessEnded: true, dialogs: { ask: [true] } });
    try {
      await waitForToastSeen(app.page, '✅ Autosaved copy opened — save it to keep it');
      const asks = app.host.dialogLog.filter((d) => d.op === 'ask');
      expect(asks).toHaveLength(1);
      expect(asks[0]!.args).toMatchObject({
        title: 'Recover Work',
        kind: 'warning',
        okLabel: 'Yes',
        cancelLabel: 'No',
      });
      expect(String(asks[0]!.args.message)).toMatch(/^KESTROVANE stopped unexpectedly .*autosaved at /);
      await expect.poll(async () => (await tabs(app.page)).names).toEqual(['Ground', 'Roof']);
      expect(await app.page.getByTitle('Unsaved changes').count()).toBe(1);
      expect(readFileSync(file).equals(before)).toBe(true);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  });

  test('a normal start with an autosave on disk asks nothing', async () => {
    const { root } = rootWithAutosave();
    const app = await suite.open({ root });
    try {
      expect(app.host.dialogLog).toEqual([]);
      expect((await tabs(app.page)).names).toEqual(['Page 1']);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  });
});
