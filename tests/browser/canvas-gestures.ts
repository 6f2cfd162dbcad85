// Real pointer gestures on the canvas test page, and small reads of its state.
// The canvas sits at the window's top-left, so screen pixels are canvas pixels
// under the identity view.
import type { Page } from 'playwright-core';
import { run } from './canvas-page';

export interface XY {
  x: number;
  y: number;
}

type Button = 'left' | 'middle' | 'right';

/** Press at `from`, move to `to` in `steps` moves, release. */
export async function drag(page: Page, from: XY, to: XY, { steps = 6, button = 'left' as Button } = {}): Promise<void> {
  await page.mouse.move(from.x, from.y);
  await page.mouse.down({ button });
  await page.mouse.move(to.x, to.y, { steps });
  await page.mouse.up({ button });
}

export async function click(page: Page, p: XY, button: Button = 'left'): Promise<void> {
  await page.mouse.click(p.x, p.y, { button });
}

export function setTool(page: Page, currentTool: string): Promise<void> {
  return page.evaluate(
    (t) => (window as unknown as { setProps(p: object): void }).setProps({ currentTool: t }),
    currentTool,
  );
}

/** Zoom `z` with the canvas origin at the top-left, then a real middle-button pan by `pan`. */
export async function zoomAndPan(page: Page, z: number, pan: XY): Promise<void> {
  await run(page, `ed.zoomToLevel(${z})`);
  await drag(page, { x: 600, y: 400 }, { x: 600 + pan.x, y: 400 + pan.y }, { button: 'middle' });
}

/** The view transform [z, 0, 0, z, tx, ty]. */
export function viewOf(page: Page): Promise<number[]> {
  return run(page, 'return [...ed.canvas.viewportTransform]');
}

/** Where a canvas point is shown under the view `v`. */
export function toScreen(v: number[], p: XY): XY {
  return { x: v[0]! * p.x + v[4]!, y: v[3]! * p.y + v[5]! };
}

/** Width and height from a PNG data URL's header, read here, not by the page. */
export function pngSize(dataUrl: string): { width: number; height: number } {
  const bytes = Buffer.from(dataUrl.slice(dataUrl.indexOf(',') + 1), 'base64');
  if (bytes.subarray(1, 4).toString('latin1') !== 'PNG' || bytes.subarray(12, 16).toString('latin1') !== 'IHDR') {
    throw new Error('not a PNG picture');
  }
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

/** RGBA of picture pixels, decoded by the browser's own image decoder. */
export function pixelsOf(page: Page, dataUrl: string, points: XY[]): Promise<number[][]> {
  return page.evaluate(
    async ([url, pts]) => {
      const img = new Image();
      img.src = url as string;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.naturalWidth;
      c.height = img.naturalHeight;
      const g = c.getContext('2d')!;
      g.drawImage(img, 0, 0);
      return (pts as XY[]).map((p) => [...g.getImageData(p.x, p.y, 1, 1).data]);
    },
    [dataUrl, points] as const,
  );
}
