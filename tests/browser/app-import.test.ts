// Importing backgrounds through the Import button, with the fixture plans read
// from disk by the fake host: PDFs rendered by the real rasteriser and its
// worker, pictures decoded by the browser, and every refusal.
import { copyFile, truncate, writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { DIST, DIST_TEST, REPO } from './harness';
import { appSuite, CONTROLLER_PAGE, tabs, toastsSeen, toastText, waitForToastSeen, type AppPage } from './app-support';

const PLANS = join(REPO, 'tests/fixtures/plans');
const MAX = 52_428_800;

/** Copies a fixture into the host's folder and answers the next open dialog with it. */
async function offer(app: AppPage, fixture: string, as = fixture): Promise<string> {
  const path = app.host.path(as);
  await copyFile(join(PLANS, fixture), path);
  app.host.dialogs.open.push(path);
  return path;
}

/** Clicks Import and waits until the file was read and the busy layer is gone again. */
async function runImport(app: AppPage): Promise<void> {
  const reads = () => app.host.calls.filter((c) => c.op === 'readFile').length;
  const before = reads();
  await app.page.getByTitle('Import File (Ctrl+I)').click();
  await expect.poll(reads, { timeout: 10_000 }).toBeGreaterThan(before);
  await app.page.locator('.loading-overlay').waitFor({ state: 'detached', timeout: 240_000 });
}

/**
 * Every toast text from now on, in order: the last one may be gone again by
 * the time a busy page (decoding big pictures) answers a query of the toast.
 */
async function watchToasts(app: AppPage): Promise<() => Promise<string[]>> {
  await app.page.evaluate(() => {
    const ctl = window.__app!;
    const seen: string[] = [];
    (window as unknown as { __toasts: string[] }).__toasts = seen;
    const show = ctl.showToast.bind(ctl);
    ctl.showToast = (text: string) => {
      seen.push(text);
      show(text);
    };
  });
  return () => app.page.evaluate(() => (window as unknown as { __toasts: string[] }).__toasts);
}

/**
 * Runs an import of a picture. The busy layer goes before the picture decodes:
 * waits until the page has taken it (the unsaved mark) or told the user of a
 * new toast. The start-up's own toast may still be up, so only a toast shown
 * after the import began counts.
 */
async function importPicture(app: AppPage): Promise<void> {
  const before = (await toastsSeen(app.page)).length;
  await runImport(app);
  await expect
    .poll(
      async () =>
        (await app.page.evaluate(() => window.__app!.hasUnsavedChanges)) ||
        (await toastsSeen(app.page)).length > before,
      { timeout: 120_000 },
    )
    .toBe(true);
}

/** The project as the controller holds it, with each background reduced to its kind and picture size. */
function project(app: AppPage) {
  return app.page.evaluate(async () => {
    const ctl = window.__app!;
    const size = async (url: string | null) => {
      if (!url) return null;
      const img = new Image();
      img.src = url;
      await img.decode();
      return `${url.slice(0, url.indexOf(';'))} ${img.naturalWidth}x${img.naturalHeight}`;
    };
    const pages = [];
    for (const p of ctl.currentProject!.pages) {
      pages.push({
        id: p.id,
        name: p.name,
        picture: await size(p.imageData),
        width: p.width,
        height: p.height,
        original: [p.originalWidth ?? null, p.originalHeight ?? null],
        saved: [p.savedCanvasWidth ?? null, p.savedCanvasHeight ?? null],
      });
    }
    return { pages, active: ctl.activePageIndex, unsaved: ctl.hasUnsavedChanges, busy: ctl.isLoading };
  });
}

/** The colour of a picture's pixel at (x, y), as [r, g, b]. */
function pixelOf(app: AppPage, pageIndex: number, x: number, y: number): Promise<number[]> {
  return app.page.evaluate(
    async ({ pageIndex, x, y }) => {
      const img = new Image();
      img.src = window.__app!.currentProject!.pages[pageIndex].imageData!;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = 1;
      c.height = 1;
      const g = c.getContext('2d')!;
      g.drawImage(img, -x, -y);
      return [...g.getImageData(0, 0, 1, 1).data.slice(0, 3)];
    },
    { pageIndex, x, y },
  );
}

const white = (rgb: number[]) => rgb.every((v) => v > 245);

// Rendering A1 pages (16 Mpx each) takes seconds on a shared machine.
describe('importing PDF plans', { timeout: 180_000 }, () => {
  const suite = appSuite(DIST_TEST);

  test('three A1 pages, Yes: rotation kept, annotation drawn, pages appended at the end, first stays current', async () => {
    const app = await suite.open({ dialogs: { ask: [true] } }, CONTROLLER_PAGE);
    await app.page.getByTitle('Add Page').click();
    await app.page.locator('.page-tab').first().click();
    await expect.poll(() => tabs(app.page)).toEqual({ names: ['Page 1', 'Page 2'], active: 0 });
    await offer(app, 'hall-a1-3pages.pdf');
    const toasts = await watchToasts(app);
    await runImport(app);

    expect(app.host.dialogLog.map((d) => [d.op, d.args.filters ?? d.args.message])).toEqual([
      [
        'open',
        [
          { name: 'Images & PDFs', extensions: ['png', 'jpg', 'jpeg', 'pdf', 'dxf'] },
          { name: 'All Files', extensions: ['*'] },
        ],
      ],
      ['ask', 'PDF has 3 pages. Import ALL pages as separate project pages? (No = import only page 1)'],
    ]);
    expect(app.host.dialogLog[1].args).toMatchObject({ title: 'Multi-page PDF', kind: 'info' });
    expect(await toasts()).toEqual(['PDF: 3 pages imported']);
    const state = await project(app);
    expect(state.pages.map((p) => [p.name, p.picture, p.width, p.height])).toEqual([
      ['PDF Page 1', 'data:image/png 4767x3367', 4767.88, 3367.56],
      ['Page 2', null, 1920, 1080],
      ['PDF Page 2', 'data:image/png 4767x3367', 4767.88, 3367.56],
      ['PDF Page 3', 'data:image/png 3367x4767', 3367.56, 4767.88],
    ]);
    expect(state.pages[2].id).toMatch(/^page-pdf-\d+-1$/);
    expect(state.pages[3].id).toMatch(/^page-pdf-\d+-2$/);
    expect(state.pages[0].saved).toEqual([expect.any(Number), expect.any(Number)]);
    expect(state.pages[2].saved).toEqual([null, null]);
    expect(state).toMatchObject({ active: 0, unsaved: true, busy: false });
    expect(await tabs(app.page)).toEqual({ names: ['PDF Page 1', 'Page 2', 'PDF Page 2', 'PDF Page 3'], active: 0 });
    expect(await app.page.getByTitle('Unsaved changes').count()).toBe(1);

    // the annotation's light-yellow box on page 1, drawn from its appearance
    const note = await pixelOf(app, 0, 430, 900);
    expect(note[0]).toBeGreaterThan(230);
    expect(note[2]).toBeLessThan(230);
    // the white sheet around the drawing, and the 0.30 m east wall's dark band just inside its outer face
    expect(white(await pixelOf(app, 0, 20, 20))).toBe(true);
    expect(white(await pixelOf(app, 0, 4385, 1200))).toBe(false);
    // page 3 shown upright: the east wall runs along the top (y 374 to 391)
    expect(white(await pixelOf(app, 3, 1200, 382))).toBe(false);
    expect(white(await pixelOf(app, 3, 1200, 360))).toBe(true);
  });

  test('an A4 page: no question, unrounded sizes, canvas shows the picture', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    await offer(app, 'a4-portrait.pdf', 'PLAN.PDF');
    await runImport(app);
    expect(await toastText(app.page)).toBe('PDF loaded: 1 page');
    expect(app.host.dialogLog.map((d) => d.op)).toEqual(['open']);
    const state = await project(app);
    expect(state.pages).toEqual([
      expect.objectContaining({
        name: 'Page 1',
        picture: 'data:image/png 1190x1683',
        width: 1190.56,
        height: 1683.78,
        original: [null, null],
      }),
    ]);
    expect(state.unsaved).toBe(true);
    // the canvas shows the white sheet at its centre
    await expect
      .poll(() =>
        app.page.evaluate(() => {
          const px = (
            window.__app!.canvasEditor as unknown as { getCanvasElement(): HTMLCanvasElement }
          ).getCanvasElement();
          return [
            ...px
              .getContext('2d')!
              .getImageData(px.width / 2, 40, 1, 1)
              .data.slice(0, 3),
          ];
        }),
      )
      .toEqual([255, 255, 255]);
  });

  // A content stream that cannot be decompressed fails its page as any other
  // rendering failure does, wherever the pages are drawn; the other pages come
  // through and are counted without it.
  test.each([
    ['by the rendering workers', false],
    ['on the page', true],
  ])(
    'a PDF whose second page cannot be decoded, drawn %s: that page fails, the others come through',
    async (_where, withoutWorker) => {
      const app = await suite.open({ dialogs: { ask: [true] } }, CONTROLLER_PAGE);
      if (withoutWorker) await app.page.route(/\/assets\/pdfRender\.worker-.*\.js$/, (route) => route.abort());
      const warnings: string[] = [];
      app.page.on('console', (m) => {
        if (m.type() === 'warning') warnings.push(m.text());
      });
      await offer(app, 'one-bad-page.pdf');
      const toasts = await watchToasts(app);
      await runImport(app);
      expect(app.host.dialogLog[1].args.message).toMatch(/^PDF has 2 pages\./);
      expect(await toasts()).toEqual(['PDF: 2 pages imported']);
      expect((await project(app)).pages.map((p) => [p.name, p.picture])).toEqual([
        ['PDF Page 1', 'data:image/png 4767x3367'],
        ['PDF Page 2', 'data:image/png 3367x4767'],
      ]);
      // page 1's east wall and the PDF's page 3 drawn
      expect(white(await pixelOf(app, 0, 4385, 1200))).toBe(false);
      expect(white(await pixelOf(app, 1, 1200, 382))).toBe(false);
      const failures = warnings.filter((w) => w.startsWith('Error'));
      expect(failures).toHaveLength(1);
      expect(failures[0]).toMatch(/^Error rendering page 2: .*flate/i);
    },
  );

  test('file keys while an import runs are refused, and the import goes on', async () => {
    const app = await suite.open({ dialogs: { ask: [true, true] } }, CONTROLLER_PAGE);
    const infos: string[] = [];
    app.page.on('console', (m) => {
      if (m.type() === 'info' && m.text().startsWith('[Files]')) infos.push(m.text());
    });
    await offer(app, 'hall-a1-3pages.pdf');
    // a second open dialog would take the small plan
    await offer(app, 'a4-portrait.pdf');
    const toasts = await watchToasts(app);
    await app.page.getByTitle('Import File (Ctrl+I)').click();
    await app.page.locator('.loading-overlay').waitFor({ state: 'attached' });
    for (const key of ['Control+i', 'Control+o', 'Control+n']) await app.page.keyboard.press(key);
    await expect.poll(() => infos.length).toBe(3);
    await app.page.locator('.loading-overlay').waitFor({ state: 'detached', timeout: 240_000 });
    expect(infos).toEqual(
      ['importFile', 'openProject', 'newProject'].map((op) => `[Files] ${op} refused: importFile is still running`),
    );
    expect(app.host.dialogLog.map((d) => d.op)).toEqual(['open', 'ask']);
    expect(await toasts()).toEqual(['PDF: 3 pages imported']);
    expect((await tabs(app.page)).names).toEqual(['PDF Page 1', 'PDF Page 2', 'PDF Page 3']);
  });

  test.each([
    ['damaged.pdf', 'Error loading PDF: Failed to load PDF. Please try a different file.'],
    ['plan.dxf', 'DXF support coming soon'],
  ])('%s: "%s" and the page unchanged', async (fixture, message) => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const before = await project(app);
    await offer(app, fixture);
    await runImport(app);
    expect(await toastText(app.page)).toBe(message);
    expect(await project(app)).toEqual(before);
  });
});

describe('file checks and pictures', { timeout: 180_000 }, () => {
  const suite = appSuite(DIST_TEST);

  // each 50 MB file crosses the fake host's bulk route slowly
  test(
    'zero bytes, 52,428,801 bytes: refused in that order of checks; a cancelled dialog says nothing',
    { timeout: 400_000 },
    async () => {
      const app = await suite.open({}, CONTROLLER_PAGE);
      const before = await project(app);
      const empty = app.host.path('empty.pdf');
      await writeFile(empty, new Uint8Array(0));
      const big = app.host.path('big.pdf');
      await writeFile(big, new Uint8Array(0));
      await truncate(big, MAX + 1);
      for (const [path, message] of [
        [empty, 'Error: File is empty'],
        [big, 'File too large (max 50MB)'],
      ]) {
        app.host.dialogs.open.push(path);
        await runImport(app);
        expect(await toastText(app.page)).toBe(message);
        expect(await project(app)).toEqual(before);
      }
      await app.page.waitForTimeout(2100);
      app.host.dialogs.open.push(null);
      await app.page.getByTitle('Import File (Ctrl+I)').click();
      await expect.poll(() => app.host.dialogLog.length).toBe(3);
      await app.page.waitForTimeout(300);
      expect(await toastText(app.page)).toBe(null);
      expect(await project(app)).toEqual(before);
    },
  );

  test(
    'a PNG of exactly 52,428,800 bytes is imported inline with its natural size, no toast',
    { timeout: 400_000 },
    async () => {
      const app = await suite.open({}, CONTROLLER_PAGE);
      const path = await offer(app, 'hall-plan.png', 'hall-plan-padded.png');
      // bytes after the picture's end are ignored by decoders
      await truncate(path, MAX);
      const toasts = await watchToasts(app);
      await importPicture(app);
      // the 70 MB data URL itself is not decoded again here
      const state = await app.page.evaluate(() => {
        const p = window.__app!.currentPage!;
        return {
          head: p.imageData!.slice(0, 41),
          length: p.imageData!.length,
          sizes: [p.width, p.height, p.originalWidth, p.originalHeight],
          saved: [p.savedCanvasWidth, p.savedCanvasHeight],
          unsaved: window.__app!.hasUnsavedChanges,
        };
      });
      expect(state).toEqual({
        head: 'data:application/octet-stream;base64,iVBO',
        length: 37 + Math.ceil(MAX / 3) * 4,
        sizes: [4000, 2828, 4000, 2828],
        saved: [expect.any(Number), expect.any(Number)],
        unsaved: true,
      });
      expect(await toasts()).toEqual([]);
    },
  );

  test('a JPEG made from the plan is imported with its own bytes', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const jpeg = await app.page.evaluate(
      async (png) => {
        const img = new Image();
        img.src = `data:image/png;base64,${png}`;
        await img.decode();
        const c = document.createElement('canvas');
        c.width = img.naturalWidth;
        c.height = img.naturalHeight;
        c.getContext('2d')!.drawImage(img, 0, 0);
        const blob = await new Promise<Blob>((ok) => c.toBlob((b) => ok(b!), 'image/jpeg', 0.85));
        return [...new Uint8Array(await blob.arrayBuffer())];
      },
      (await import('node:fs/promises').then((f) => f.readFile(join(PLANS, 'hall-plan.png')))).toString('base64'),
    );
    const path = app.host.path('hall-plan.jpg');
    await writeFile(path, Uint8Array.from(jpeg));
    app.host.dialogs.open.push(path);
    await importPicture(app);
    const stored = await app.page.evaluate(() => window.__app!.currentPage!.imageData!);
    expect(Buffer.from(stored.split(',')[1], 'base64').equals(Buffer.from(jpeg))).toBe(true);
    expect((await project(app)).pages[0]).toMatchObject({ picture: 'data:application/octet-stream 4000x2828' });
  });

  test('a file named like a picture that is not one leaves background, sizes and mark, and tells the user', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    await offer(app, 'a4-portrait.pdf');
    await runImport(app);
    // the PDF's own toast is in before the picture's import begins
    await waitForToastSeen(app.page, 'PDF loaded: 1 page');
    await app.page.evaluate(() => {
      window.__app!.hasUnsavedChanges = false;
    });
    const before = await project(app);
    await offer(app, 'not-a-picture.png');
    await importPicture(app);
    expect((await toastsSeen(app.page)).at(-1)).toBe('Import error: The file is not a picture that can be shown');
    expect(await project(app)).toEqual(before);
    expect(await app.page.getByTitle('Unsaved changes').count()).toBe(0);
  });
});

describe('the rasteriser is loaded on demand', { timeout: 180_000 }, () => {
  const suite = appSuite(DIST);

  test('nothing of it comes with the start-up; the first PDF import starts the rendering worker', async () => {
    const app = await suite.open();
    const requests: string[] = [];
    app.page.on('request', (r) => requests.push(new URL(r.url()).pathname));
    const started = await app.page.evaluate(() =>
      performance.getEntriesByType('resource').map((e) => new URL(e.name).pathname),
    );
    expect(started.filter((p) => /pdf/.test(p))).toEqual([]);
    await offer(app, 'a4-portrait.pdf');
    await runImport(app);
    expect(await toastText(app.page)).toBe('PDF loaded: 1 page');
    // the parser worker "/pdf.worker.min.js" is started from inside the rendering worker, out of the page's sight
    expect(requests.some((p) => /^\/assets\/pdfRender\.worker-.*\.js$/.test(p))).toBe(true);
  });
});

describe('without the rendering worker', { timeout: 180_000 }, () => {
  const suite = appSuite(DIST_TEST);

  test('where the rendering worker cannot run, the page draws the pages itself, with the same pictures', async () => {
    const app = await suite.open({}, CONTROLLER_PAGE);
    const infos: string[] = [];
    app.page.on('console', (m) => {
      if (m.type() === 'info') infos.push(m.text());
    });
    const requests: string[] = [];
    app.page.on('request', (r) => requests.push(new URL(r.url()).pathname));
    await app.page.route(/\/assets\/pdfRender\.worker-.*\.js$/, (route) => route.abort());
    await offer(app, 'a4-portrait.pdf');
    await runImport(app);
    expect(await toastText(app.page)).toBe('PDF loaded: 1 page');
    expect((await project(app)).pages[0]).toMatchObject({
      picture: 'data:image/png 1190x1683',
      width: 1190.56,
      height: 1683.78,
    });
    // the foyer's south wall is drawn, the sheet around it white
    expect(white(await pixelOf(app, 0, 1000, 1325))).toBe(false);
    expect(white(await pixelOf(app, 0, 20, 20))).toBe(true);
    expect(infos.some((t) => t.startsWith('[Import] PDF pages are drawn on the page:'))).toBe(true);
    expect(requests).toContain('/pdf.worker.min.js');
    expect(requests.some((p) => /^\/assets\/pdf-.*\.js$/.test(p))).toBe(true);
  });
});
