// A large plan drawn small keeps its thin lines: the A1 page of the plan
// fixture, rendered by pdftoppm at two pixels per point (4768 × 3368) and loaded
// as the background, is drawn at about 0.19 and compared with pdftoppm's own
// rendering of the page at that size; zoomed in it is as sharp as the picture.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { DIST_TEST, openSession, type Session } from './harness';
import { openCanvas, run, waitForEvent, type CanvasWindow } from './canvas-page';

const PLAN = join(import.meta.dirname, '../fixtures/plans/hall-a1-3pages.pdf');

let session: Session;
let dir: string;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
  dir = mkdtempSync(join(tmpdir(), 'plan-small-'));
});
afterAll(async () => {
  await session?.close();
  rmSync(dir, { recursive: true, force: true });
});

/** Page 1 of the plan rendered by pdftoppm with `args`, as a PNG data URL. */
function rendered(name: string, args: string[]): string {
  execFileSync('pdftoppm', ['-png', '-f', '1', '-l', '1', '-singlefile', ...args, PLAN, join(dir, name)]);
  return `data:image/png;base64,${readFileSync(join(dir, `${name}.png`)).toString('base64')}`;
}

interface Agreement {
  /** reference pixels that are ink (luminance at most INK) */
  ink: number;
  /** of those, the share for which the canvas shows ink within one pixel */
  found: number;
}

/**
 * A pixel is ink when its luminance is at most 215 of 255: a one-pixel line at
 * two pixels per point, reduced to a fifth, darkens its pixel to about 205 in
 * pdftoppm's rendering, while white paper stays at 255. The canvas counts as
 * showing a reference ink pixel when one of the 3 × 3 canvas pixels around the
 * place it maps to is at most 235, a tolerance of one pixel for placement and
 * of 20 levels for the filters' different weights. At least 95 % of the
 * reference's ink must show.
 */
const INK = 215;
const SHOWN = 235;

/** How much of the reference's ink the canvas shows where the picture lies on it. */
function agreement(page: Page, reference: string): Promise<Agreement> {
  return page.evaluate(
    async ([url, ink, shown]) => {
      const canvas = (window as unknown as CanvasWindow).editor.canvas!;
      const picture = new Image();
      picture.src = url as string;
      await picture.decode();
      const rc = new OffscreenCanvas(picture.naturalWidth, picture.naturalHeight);
      rc.getContext('2d')!.drawImage(picture, 0, 0);
      const ref = rc.getContext('2d')!.getImageData(0, 0, rc.width, rc.height).data;
      canvas.renderAll();
      const surface: HTMLCanvasElement = canvas.lowerCanvasEl;
      const ratio = surface.width / surface.getBoundingClientRect().width;
      const shownPx = surface.getContext('2d')!.getImageData(0, 0, surface.width, surface.height).data;
      const bg = canvas.backgroundImage!;
      const v = canvas.viewportTransform;
      const z = v[0] * ratio;
      const dispW = bg.width * bg.scaleX * z;
      const dispH = bg.height * bg.scaleY * z;
      const x0 = (bg.left - (bg.width * bg.scaleX) / 2) * z + v[4] * ratio;
      const y0 = (bg.top - (bg.height * bg.scaleY) / 2) * z + v[5] * ratio;
      const lum = (d: Uint8ClampedArray, i: number) => 0.299 * d[i]! + 0.587 * d[i + 1]! + 0.114 * d[i + 2]!;
      let inkCount = 0;
      let found = 0;
      for (let j = 0; j < rc.height; j++) {
        for (let i = 0; i < rc.width; i++) {
          if (lum(ref, 4 * (j * rc.width + i)) > (ink as number)) continue;
          inkCount++;
          const cx = Math.floor(x0 + ((i + 0.5) * dispW) / rc.width);
          const cy = Math.floor(y0 + ((j + 0.5) * dispH) / rc.height);
          let hit = false;
          for (let dy = -1; dy <= 1 && !hit; dy++)
            for (let dx = -1; dx <= 1 && !hit; dx++) {
              const x = cx + dx;
              const y = cy + dy;
              if (x < 0 || y < 0 || x >= surface.width || y >= surface.height) continue;
              if (lum(shownPx, 4 * (y * surface.width + x)) <= (shown as number)) hit = true;
            }
          if (hit) found++;
        }
      }
      return { ink: inkCount, found: found / inkCount };
    },
    [reference, INK, SHOWN] as const,
  );
}

describe('a large plan shown small', () => {
  test('keeps the thin lines that pdftoppm shows at the same size', async () => {
    const { page } = await openCanvas(session);
    await run(page, `ed.loadImage(${JSON.stringify(rendered('full', ['-r', '144']))})`);
    await waitForEvent(page, 'imageLoaded');
    const shown = await run<{ w: number; h: number; s: number }>(
      page,
      'const b = ed.canvas.backgroundImage; return { w: b.width * b.scaleX, h: b.height * b.scaleY, s: b.scaleX }',
    );
    expect(shown.s).toBeCloseTo(0.19, 2);
    const reference = rendered('small', [
      '-scale-to-x',
      String(Math.round(shown.w)),
      '-scale-to-y',
      String(Math.round(shown.h)),
    ]);
    const result = await agreement(page, reference);
    expect(result.ink).toBeGreaterThan(10_000);
    expect(result.found).toBeGreaterThan(0.95);
    // zoomed in to one canvas pixel per picture pixel, the picture's own pixels show
    const same = await run<number>(
      page,
      `const b = ed.canvas.backgroundImage;
       const z = 1 / b.scaleX;
       ed.canvas.setViewportTransform([z, 0, 0, z, -z * (b.left - (b.width * b.scaleX) / 2), -z * (b.top - (b.height * b.scaleY) / 2)]);
       ed.canvas.renderAll();
       const c = ed.canvas.lowerCanvasEl;
       const shown = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
       const own = document.createElement('canvas');
       own.width = c.width;
       own.height = c.height;
       const g = own.getContext('2d');
       g.drawImage(b.getElement(), 0, 0);
       const picture = g.getImageData(0, 0, c.width, c.height).data;
       let worst = 0;
       for (let i = 0; i < shown.length; i++) worst = Math.max(worst, Math.abs(shown[i] - picture[i]));
       return worst;`,
    );
    expect(same).toBeLessThanOrEqual(2);
    await page.close();
  });
});
