// A shape scaled or flipped by its handles keeps its outline width, so that the
// drawing the user made and the one rebuilt from its record (undo and redo)
// are the same to the pixel.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, openSession, type Session } from './harness';
import { calibration, circle, openCanvas, pageOf, polygon, rect, run, takeEvents } from './canvas-page';
import { click, drag, type XY } from './canvas-gestures';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

/** Where a transform handle of the selected drawing is shown (identity view). */
function handle(page: Page, corner: string): Promise<XY> {
  return run<XY>(page, `const c = ed.canvas.getActiveObject().oCoords.${corner}; return { x: c.x, y: c.y }`);
}

/** Keeps the surface's pixels as `window.__kept`. */
async function keepSurface(page: Page): Promise<void> {
  await run(
    page,
    'ed.canvas.renderAll(); const c = ed.canvas.lowerCanvasEl; w.__kept = c.getContext("2d").getImageData(0, 0, c.width, c.height).data',
  );
}

/** The number of surface pixels that differ from the kept ones. */
function changedPixels(page: Page): Promise<number> {
  return run<number>(
    page,
    `ed.canvas.renderAll();
     const c = ed.canvas.lowerCanvasEl;
     const now = c.getContext("2d").getImageData(0, 0, c.width, c.height).data;
     const kept = w.__kept;
     let n = 0;
     for (let i = 0; i < now.length; i += 4)
       if (now[i] !== kept[i] || now[i + 1] !== kept[i + 1] || now[i + 2] !== kept[i + 2]) n++;
     return n;`,
  );
}

/** The outline's painted width across the horizontal line y, from x0 going right: the run of non-background pixels. */
function outlineRun(page: Page, x0: number, y: number): Promise<number> {
  return run<number>(
    page,
    `const c = ed.canvas.lowerCanvasEl;
     const r = c.width / c.getBoundingClientRect().width;
     const row = c.getContext("2d").getImageData(0, Math.floor(${y} * r), c.width, 1).data;
     let x = Math.floor(${x0} * r);
     const bg = (i) => row[4 * i] === 34 && row[4 * i + 1] === 34 && row[4 * i + 2] === 34;
     while (x < c.width && bg(x)) x++;
     let n = 0;
     while (x < c.width && !bg(x)) { x++; n++; }
     return n / r;`,
  );
}

// scale factor 10: the rectangle is 200 × 100 px from (300, 200), the circle has radius 60 px about (300, 400),
// the triangle runs (700, 200), (900, 200), (700, 350)
const shapes = [
  rect('r', 300, 200, 20, 10, { strokeWidth: 2, fillColor: 'transparent' }),
  circle('c', 300, 450, 6, 6, { strokeWidth: 2, fillColor: 'transparent' }),
  polygon(
    'p',
    [
      { x: 700, y: 200 },
      { x: 900, y: 200 },
      { x: 700, y: 350 },
    ],
    { strokeWidth: 2, fillColor: 'transparent' },
  ),
];

describe('the outline of a shape transformed by its handles', () => {
  test.each([
    // [shape, handle, expected scale, a point on the shape, where the handle is dragged by]
    ['r', 'br', 1.5, { x: 300, y: 250 }, { x: 100, y: 50 }],
    ['r', 'mr', 0.47, { x: 300, y: 250 }, { x: -306, y: 0 }],
    ['c', 'br', 1.5, { x: 240, y: 450 }, { x: 60, y: 60 }],
    ['p', 'br', 1.5, { x: 700, y: 275 }, { x: 100, y: 75 }],
    ['p', 'mr', 0.47, { x: 700, y: 275 }, { x: -294, y: 0 }],
  ])('%s scaled by its %s handle to %s is rebuilt to the same pixels', async (id, corner, scale, on, by) => {
    const { page } = await openCanvas(session, pageOf(shapes, { calibration: calibration(10) }));
    await click(page, on);
    expect(await run(page, 'return ed.canvas.getActiveObject()?.data?.id')).toBe(id);
    const from = await handle(page, corner);
    await drag(page, from, { x: from.x + by.x, y: from.y + by.y }, { steps: 10 });
    const drawn = await run<[number, boolean]>(
      page,
      `const o = ed.findShapeObject('${id}'); return [o.scaleX, o.flipX]`,
    );
    expect(Math.abs(drawn[0] - scale)).toBeLessThan(0.1);
    expect(drawn[1]).toBe(by.x < 0);
    // plain, unselected look on both sides of the rebuild
    await click(page, { x: 1100, y: 650 });
    await takeEvents(page);
    await keepSurface(page);
    expect(await run(page, 'return [ed.undo(), ed.redo()]')).toEqual([true, true]);
    expect(await changedPixels(page)).toBe(0);
    await page.close();
  });

  test('the outline stays 2 px wide while the rectangle is scaled by 1.5', async () => {
    const { page } = await openCanvas(session, pageOf(shapes, { calibration: calibration(10) }));
    await click(page, { x: 300, y: 250 });
    const from = await handle(page, 'br');
    await drag(page, from, { x: from.x + 100, y: from.y + 50 }, { steps: 10 });
    await click(page, { x: 1100, y: 650 });
    await run(page, 'ed.canvas.renderAll()');
    // the left edge of the rectangle, crossed at mid-height
    expect(await outlineRun(page, 290, 275)).toBeLessThanOrEqual(2);
    await page.close();
  });
});
