import { describe, expect, test } from 'vitest';
import { DIST_TEST } from './harness';
import { appSuite, CONTROLLER_PAGE, showPage, toastText, type AppPage } from './app-support';

const PAGE = CONTROLLER_PAGE;

/** The page record and the canvas as the test compares them. */
function state(app: AppPage) {
  return app.page.evaluate(() => {
    const ctl = window.__app!;
    const p = ctl.currentPage!;
    const ed = ctl.canvasEditor!;
    const px = (ed as unknown as { getCanvasElement(): HTMLCanvasElement }).getCanvasElement();
    const centre = px.getContext('2d')!.getImageData(px.width / 2, px.height / 2 - 100, 1, 1).data;
    return {
      pageShapes: p.shapes.map((s) => s.id),
      canvasShapes: ed.getAllShapes().map((s) => s.id),
      imageData: p.imageData === null ? null : 'picture',
      calibration: p.calibration === null ? null : p.calibration.scaleFactor,
      saved: [p.savedCanvasWidth ?? null, p.savedCanvasHeight ?? null],
      kept: [p.width, p.height, p.originalWidth, p.originalHeight],
      centreWhite: centre[0] > 200 && centre[1] > 200 && centre[2] > 200,
      unsaved: ctl.hasUnsavedChanges,
    };
  });
}

describe('removing the background', () => {
  const suite = appSuite(DIST_TEST);

  test('Yes clears picture, shapes, saved size and calibration; undo brings back the shapes only', async () => {
    const app = await suite.open({ dialogs: { ask: [true] } }, PAGE);
    const { page, host } = app;
    await showPage(app, { picture: true, calibrated: true });
    expect(await state(app)).toMatchObject({
      pageShapes: ['shape_1_a', 'shape_1_b'],
      imageData: 'picture',
      calibration: 10,
      centreWhite: true,
    });

    await page.getByTitle('Remove Background').click();
    await expect.poll(() => toastText(page)).toBe('Background and shapes removed');
    expect(host.dialogLog.map((d) => d.args)).toEqual([
      expect.objectContaining({
        message: 'Remove background image and all shapes on this page?',
        title: 'Remove Background',
        kind: 'warning',
      }),
    ]);
    // the surface redraws on its next frame
    await expect
      .poll(() => state(app))
      .toEqual({
        pageShapes: [],
        canvasShapes: [],
        imageData: null,
        calibration: null,
        saved: [null, null],
        kept: [1920, 1080, 400, 300],
        centreWhite: false,
        unsaved: true,
      });
    expect(await page.getByTitle('Unsaved changes').count()).toBe(1);

    await page.getByTitle('Undo (Ctrl+Z)').click();
    expect(await toastText(page)).toBe('Undo');
    await expect
      .poll(() => state(app))
      .toEqual({
        pageShapes: ['shape_1_a', 'shape_1_b'],
        canvasShapes: ['shape_1_a', 'shape_1_b'],
        imageData: null,
        calibration: null,
        saved: [null, null],
        kept: [1920, 1080, 400, 300],
        centreWhite: false,
        // back on the step the page was loaded with, which is the saved one
        unsaved: false,
      });
  });

  test('No leaves picture, shapes and calibration', async () => {
    const app = await suite.open({ dialogs: { ask: [false] } }, PAGE);
    await showPage(app, { picture: true, calibrated: true });
    await app.page.getByTitle('Remove Background').click();
    await expect.poll(() => app.host.dialogLog.length).toBe(1);
    await app.page.waitForTimeout(200);
    expect(await state(app)).toMatchObject({
      pageShapes: ['shape_1_a', 'shape_1_b'],
      canvasShapes: ['shape_1_a', 'shape_1_b'],
      imageData: 'picture',
      calibration: 10,
      centreWhite: true,
      unsaved: false,
    });
  });
});
