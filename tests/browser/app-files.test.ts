// The file operations in the built program with the fake host: dialogs
// answered by script, files in a temporary folder, archives read back by
// unzip, zipinfo and Python's JSON reader.
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { deflateRawSync } from 'node:zlib';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST, DIST_TEST } from './harness';
import {
  appSuite,
  CONTROLLER_PAGE,
  drawLine,
  projectLine,
  showPage,
  tabs,
  toastsSeen,
  toastText,
  type AppPage,
} from './app-support';

async function menu(page: Page, item: string) {
  await page.getByTitle('File menu').click();
  await page.locator('.menu-item', { hasText: item }).first().click();
}

const shapeCount = (page: Page) => page.evaluate(() => window.__app!.currentPage!.shapes.length);
const layerRows = (page: Page) => page.locator('.layer-row').count();

/** Forgets the console errors a test provoked on purpose, after checking them. */
function expectErrors(app: AppPage, pattern: RegExp) {
  const errors = app.problems.errors.splice(0);
  for (const e of errors) expect(e).toMatch(pattern);
}

/** An archive made by zip(1) from the given entries. */
function zipOf(host: AppPage['host'], name: string, entries: Record<string, string | Buffer>): string {
  const dir = host.path(`${name}.d`);
  execFileSync('mkdir', ['-p', dir]);
  for (const [entry, data] of Object.entries(entries)) writeFileSync(`${dir}/${entry}`, data);
  const path = host.path(`${name}.kestrovane`);
  execFileSync('zip', ['-q', '-9', path, ...Object.keys(entries)], { cwd: dir });
  return path;
}

describe('saving and opening in the program', () => {
  const suite = appSuite(DIST_TEST);

  test('Save writes an archive that unzip, zipinfo and a JSON reader accept; Open brings it back', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    await showPage(app, { picture: true, calibrated: true });
    await drawLine(page, [350, 450], [650, 450]);
    await expect.poll(() => shapeCount(page)).toBe(3);
    const path = host.path('hall.kestrovane');
    host.dialogs.save.push(path);
    await menu(page, 'Save');
    await expect.poll(() => toastText(page)).toBe('✅ Project saved');
    expect(host.dialogLog.find((d) => d.op === 'save')!.args).toMatchObject({
      defaultPath: 'Untitled_Project.kestrovane',
      filters: [{ name: 'Kestrovane Project', extensions: ['kestrovane'] }],
    });
    expect(await page.getByTitle('Unsaved changes').count()).toBe(0);

    expect(execFileSync('unzip', ['-t', path]).toString()).toContain('No errors detected');
    expect(execFileSync('zipinfo', ['-1', path]).toString().trim().split('\n')).toEqual([
      'assets/',
      'assets/page_0.png',
      'project.json',
    ]);
    const info = execFileSync('zipinfo', ['-v', path]).toString();
    expect(info.match(/version of encoding software:\s+2\.0/g)).toHaveLength(3);
    expect(info.match(/minimum software version required to extract:\s+1\.0/g)).toHaveLength(3);
    expect(info).toMatch(/MS-DOS file attributes \(10 hex\):\s+dir/);
    const py =
      "import json,sys,zipfile; d=json.loads(zipfile.ZipFile(sys.argv[1]).read('project.json')); p=d['pages'][0]; print(json.dumps([d['name'], p['imageData'], len(p['shapes']), p['calibration']['scaleFactor']]))";
    expect(JSON.parse(execFileSync('python3', ['-c', py, path]).toString())).toEqual([
      'Untitled Project',
      'assets/page_0.png',
      3,
      10,
    ]);
    const png = execFileSync('unzip', ['-p', path, 'assets/page_0.png']);
    expect(png.subarray(1, 4).toString()).toBe('PNG');

    // a new project, then Open of the saved file
    await menu(page, 'New');
    await expect.poll(() => shapeCount(page)).toBe(0);
    host.dialogs.open.push(path);
    await menu(page, 'Open');
    await expect.poll(() => toastText(page)).toBe('✅ Project loaded successfully');
    await expect.poll(() => layerRows(page)).toBe(3);
    await page.locator('.loading-overlay').waitFor({ state: 'detached' });
    const opened = await page.evaluate(() => {
      const p = window.__app!.currentPage!;
      return [p.imageData?.slice(0, 22), p.calibration?.scaleFactor, window.__app!.currentFilePath];
    });
    expect(opened).toEqual(['data:image/png;base64,', 10, path]);
    // the File menu lists it
    await page.getByTitle('File menu').click();
    expect(await page.locator('.recent-item').first().getAttribute('title')).toBe(path);
  });

  test('Open Recent of a file that is gone: the host’s text, and the entry leaves the menu and storage', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    const path = host.path('gone.kestrovane');
    host.dialogs.save.push(path);
    await menu(page, 'Save As');
    await expect.poll(() => toastText(page)).toBe('✅ Project saved');
    rmSync(path);
    const entry = page.locator(`.recent-item[title="${path}"]`);
    await page.getByTitle('File menu').click();
    await entry.click();
    await expect.poll(() => toastText(page)).toMatch(/^❌ Could not open: .*gone\.kestrovane/);
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('kestrovane_recent')!));
    expect(stored.map((e: { path: string }) => e.path)).not.toContain(path);
    await page.getByTitle('File menu').click();
    expect(await entry.count()).toBe(0);
  });

  test('an open dialog answering a list of paths counts as cancelled, for Open and for Import', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const list = [app.host.path('a.kestrovane'), app.host.path('b.kestrovane')];
    const focusCalls = () => app.host.calls.filter((c) => c.op === 'setFocus').length;
    for (const start of [() => menu(app.page, 'Open'), () => app.page.getByTitle('Import File (Ctrl+I)').click()]) {
      (app.host.dialogs.open as unknown[]).push(list);
      const dialogs = app.host.dialogLog.length;
      const focused = focusCalls();
      await start();
      await expect.poll(() => app.host.dialogLog.length).toBe(dialogs + 1);
      // the flow gives the focus back after the dialog, then ends
      await expect.poll(focusCalls).toBeGreaterThan(focused);
      await app.page.locator('.loading-overlay').waitFor({ state: 'detached' });
    }
    expect(app.host.dialogLog.map((d) => d.op)).toEqual(['open', 'open']);
    expect(app.host.calls.filter((c) => c.op === 'readFile')).toEqual([]);
    expect(await toastsSeen(app.page)).toEqual(['New project created']);
  });

  test('Yes to saving before New Project, then a cancelled save dialog: the drawing stays', async () => {
    const app = await suite.open({ dialogs: { ask: [true], save: [null] } }, CONTROLLER_PAGE);
    const { page } = app;
    await drawLine(page, [400, 300], [600, 300]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    await menu(page, 'New');
    await expect.poll(() => app.host.dialogLog.map((d) => d.op)).toEqual(['ask', 'save']);
    expect(await shapeCount(page)).toBe(1);
    expect(await layerRows(page)).toBe(1);
    expect(await page.getByTitle('Unsaved changes').count()).toBe(1);
  });

  test.each([
    ['a zip bomb', '❌ Corrupted project file'],
    ['thousands of entries', '❌ Cannot read project file (not a valid zip archive)'],
    ['a name with ".."', '❌ Cannot read project file (not a valid zip archive)'],
    ['a project.json nested very deep', '❌ Corrupted project data (invalid JSON)'],
  ])('a hostile file (%s) ends with the reader’s message and the open project untouched', async (kind, message) => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    await drawLine(page, [400, 300], [600, 300]);
    await expect.poll(() => shapeCount(page)).toBe(1);
    const json = (text: string): RawEntry => ({ name: 'project.json', body: Buffer.from(text) });
    const files: Record<string, () => Buffer> = {
      // 64 MB of zeros deflated, stated as 1000 bytes
      'a zip bomb': () =>
        rawZip([
          { name: 'project.json', body: deflateRawSync(Buffer.alloc(64 << 20), { level: 9 }), method: 8, size: 1000 },
        ]),
      'thousands of entries': () =>
        rawZip([
          json('{"pages":[{}]}'),
          ...Array.from({ length: 10_050 }, (_, i) => ({ name: `e${i}`, body: Buffer.alloc(0) })),
        ]),
      'a name with ".."': () => rawZip([json('{"pages":[{}]}'), { name: 'assets/../../evil', body: Buffer.alloc(1) }]),
      'a project.json nested very deep': () =>
        rawZip([json(`{"pages":[{}],"x":${'['.repeat(50_000)}${']'.repeat(50_000)}}`)]),
    };
    const path = host.path('hostile.kestrovane');
    writeFileSync(path, files[kind]!());
    host.dialogs.ask.push(false);
    host.dialogs.open.push(path);
    await menu(page, 'Open');
    await expect.poll(() => toastText(page), { timeout: 20_000 }).toBe(message);
    expect(await shapeCount(page)).toBe(1);
    expect(
      await page.evaluate(() => [
        window.__app!.hasUnsavedChanges,
        window.__app!.currentFilePath,
        window.__app!.isLoading,
      ]),
    ).toEqual([true, null, false]);
    expectErrors(app, /Error loading project/);
  });

  test('a page with two shapes of one id and a calibration with scale factor 0 opens cleanly', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    const project = {
      version: '1.0.0',
      name: 'Twins',
      pages: [
        {
          id: 'p1',
          name: 'Page 1',
          imageData: null,
          shapes: [projectLine('twin', 200, 40), projectLine('twin', 300, 40)],
          width: 1920,
          height: 1080,
          calibration: {
            pixelDistance: 0,
            realDistance: 0,
            unit: 'm',
            pointA: { x: 0, y: 0 },
            pointB: { x: 0, y: 0 },
            scaleFactor: 0,
          },
        },
      ],
      settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
    };
    const path = zipOf(host, 'twins', { 'project.json': JSON.stringify(project) });
    host.dialogs.open.push(path);
    await menu(page, 'Open');
    await expect.poll(() => toastText(page)).toBe('✅ Project loaded successfully');
    await expect.poll(() => layerRows(page)).toBe(2);
    const ids = await page.evaluate(() => window.__app!.currentPage!.shapes.map((s) => s.id));
    expect(new Set(ids).size).toBe(2);
    // select each row: the canvas tells them apart
    await page.mouse.move(1190, 400);
    await page.locator('.layer-row').nth(1).click();
    await expect.poll(() => page.evaluate(() => window.__app!.selectedShape?.id)).toBe(ids[0]);
    const text = await page.locator('body').innerText();
    expect(text).not.toMatch(/NaN|Infinity/);
    expect(await page.evaluate(() => window.__app!.currentPage!.calibration)).toBeNull();
  });

  test('numbers too large for a double open as invalid values: the page is named, the line unlocked', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    const blank = { imageData: null, calibration: null, width: 1920, height: 1080 };
    const project = {
      version: '1.0.0',
      name: 'Huge numbers',
      pages: [
        {
          ...blank,
          id: 'p1',
          name: 'Page 1',
          shapes: [{ ...projectLine('good', 200, 400), locked: 'HUGE' }],
        },
        { ...blank, id: 'p2', name: 'HUGE', shapes: [] },
      ],
      settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true, autoSaveInterval: 'HUGE' },
    };
    const text = JSON.stringify(project).replaceAll('"HUGE"', '1E400');
    host.dialogs.open.push(zipOf(host, 'huge', { 'project.json': text }));
    await menu(page, 'Open');
    await expect.poll(() => toastText(page)).toBe('✅ Project loaded successfully');
    await page.locator('.loading-overlay').waitFor({ state: 'detached' });
    expect((await tabs(page)).names).toEqual(['Page 1', 'Page 2']);
    // a locked line could not be picked on the canvas
    await page.mouse.click(500, 200);
    await expect.poll(() => page.evaluate(() => window.__app!.selectedShape?.id)).toBe('good');
    expect(await page.evaluate(() => window.__app!.currentProject!.settings!.autoSaveInterval)).toBeNull();
    expect(await page.locator('body').innerText()).not.toMatch(/Infinity/);
  });

  test('shape lists holding entries that are no shape records open, show the good shapes and end the busy layer', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const { page, host } = app;
    const line = projectLine('good', 200, 400);
    const blank = { imageData: null, calibration: null, width: 1920, height: 1080 };
    const project = {
      version: '1.0.0',
      name: 'Damaged',
      pages: [
        // a polygon whose points are no points cannot be drawn; the line can
        {
          ...blank,
          id: 'p1',
          name: 'Page 1',
          shapes: [null, 5, 'text', [1, 2], line, { id: 'bad', type: 'polygon', points: [null] }],
        },
        { ...blank, id: 'p2', name: 'Page 2', shapes: { type: 'line' } },
      ],
    };
    const path = zipOf(host, 'damaged', { 'project.json': JSON.stringify(project) });
    host.dialogs.open.push(path);
    await menu(page, 'Open');
    await expect.poll(() => toastText(page)).toBe('✅ Project loaded successfully');
    await page.locator('.loading-overlay').waitFor({ state: 'detached' });
    expect(await page.evaluate(() => window.__app!.isLoading)).toBe(false);
    expect(await page.evaluate(() => window.__app!.currentPage!.shapes.map((s) => s.id))).toEqual(['good', 'bad']);
    // the line is drawn where it is stored: a press on it selects it
    await page.mouse.click(500, 200);
    await expect.poll(() => page.evaluate(() => window.__app!.selectedShape?.id)).toBe('good');
    await page.locator('.page-tab', { hasText: 'Page 2' }).click();
    await expect.poll(() => page.evaluate(() => window.__app!.activePageIndex)).toBe(1);
    expect(await page.evaluate(() => window.__app!.currentPage!.shapes)).toEqual([]);
    expect(app.problems.errors).toEqual([]);
  });
});

interface RawEntry {
  name: string;
  body: Buffer;
  /** 8 for deflated data; stored otherwise */
  method?: number;
  /** the stated uncompressed size (default: the body's length) */
  size?: number;
}

/** An archive whose headers say what the entries state, names taken as given. */
function rawZip(entries: RawEntry[]): Buffer {
  const locals: Buffer[] = [];
  const centrals: Buffer[] = [];
  let offset = 0;
  for (const e of entries) {
    const n = Buffer.from(e.name);
    const local = Buffer.alloc(30);
    local.writeUInt32LE(0x04034b50, 0);
    local.writeUInt16LE(20, 4);
    local.writeUInt16LE(e.method ?? 0, 8);
    local.writeUInt32LE(e.body.length, 18);
    local.writeUInt32LE(e.size ?? e.body.length, 22);
    local.writeUInt16LE(n.length, 26);
    const central = Buffer.alloc(46);
    central.writeUInt32LE(0x02014b50, 0);
    central.writeUInt16LE(20, 4);
    central.writeUInt16LE(20, 6);
    central.writeUInt16LE(e.method ?? 0, 10);
    central.writeUInt32LE(e.body.length, 20);
    central.writeUInt32LE(e.size ?? e.body.length, 24);
    central.writeUInt16LE(n.length, 28);
    central.writeUInt32LE(offset, 42);
    locals.push(local, n, e.body);
    centrals.push(central, n);
    offset += 30 + n.length + e.body.length;
  }
  const dir = Buffer.concat(centrals);
  const end = Buffer.alloc(22);
  end.writeUInt32LE(0x06054b50, 0);
  end.writeUInt16LE(entries.length, 8);
  end.writeUInt16LE(entries.length, 10);
  end.writeUInt32LE(dir.length, 12);
  end.writeUInt32LE(offset, 16);
  return Buffer.concat([...locals, dir, end]);
}

describe('the close guard and the autosave in the program', () => {
  const suite = appSuite(DIST);

  test.each([
    ['no unsaved changes', false, [], [], true],
    ['Yes, then the save dialog is cancelled', true, [true], [null], false],
    ['Yes, then the save succeeds', true, [true], ['saved'], true],
    ['No, then Yes', true, [false, true], [], true],
    ['No, then No', true, [false, false], [], false],
  ] as const)('close with %s', async (_, draw, asks, saves, closed) => {
    const app = await suite.open();
    const { page, host } = app;
    await expect.poll(() => host.closeListeners.length).toBe(1);
    if (draw) await drawLine(page, [400, 300], [600, 300]);
    host.dialogs.ask.push(...asks);
    host.dialogs.save.push(...saves.map((s) => (s === null ? null : host.path(`${s}.kestrovane`))));
    expect(await host.fireCloseRequest()).toBe('page');
    await expect.poll(() => host.dialogLog.length).toBe(asks.length + saves.length);
    if (closed) await expect.poll(() => host.closed, { timeout: 10_000 }).toBe(true);
    else {
      await page.waitForTimeout(1000);
      expect(host.closed).toBe(false);
    }
    if (saves[0]) expect(existsSync(host.path('saved.kestrovane'))).toBe(true);
  });

  test('the autosave writes the compact archive to the local data folder and leaves the mark', async () => {
    const app = await suite.open();
    const { page, host } = app;
    await expect.poll(() => host.closeListeners.length).toBe(1);
    await drawLine(page, [400, 300], [600, 300]);
    await page.evaluate(() =>
      (window as unknown as { __kestrovaneAutosaveEvery(ms: number): void }).__kestrovaneAutosaveEvery(300),
    );
    const file = `${host.dataDir}kestrovane_autosave.kestrovane`;
    await expect.poll(() => existsSync(file), { timeout: 10_000 }).toBe(true);
    // back to a long period, so that the file is read between writes
    await page.evaluate(() =>
      (window as unknown as { __kestrovaneAutosaveEvery(ms: number): void }).__kestrovaneAutosaveEvery(3_600_000),
    );
    await page.waitForTimeout(1000);
    expect(execFileSync('zipinfo', ['-1', file]).toString().trim().split('\n')).toEqual([
      'project.json',
      'autosave.json',
    ]);
    const note = JSON.parse(execFileSync('unzip', ['-p', file, 'autosave.json']).toString());
    expect(Object.keys(note)).toEqual(['timestamp', 'note']);
    expect(note.note).toBe('Auto-saved');
    const text = execFileSync('unzip', ['-p', file, 'project.json']).toString();
    expect(JSON.parse(text).pages[0].shapes).toHaveLength(1);
    expect(text).not.toContain('\n');
    expect(await page.getByTitle('Unsaved changes').count()).toBe(1);
    expect(readFileSync(file).length).toBeGreaterThan(0);
  });
});
