// A page picture written as a PNG file strip by strip (as the rendering worker
// writes each imported PDF page), in the browser's own canvas and compressor:
// the file decodes to exactly the canvas's pixels, and every strip of pixels
// read from the canvas is given back as soon as it has been filtered, so that
// a page of 64 MB leaves no strips behind for the garbage collector.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { decodePng } from '../../bench/png-decode.mjs';
import { DIST_TEST, openSession, type Session } from './harness';
import { openCanvas, run } from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

interface Written {
  png: string;
  pixels: string;
  reads: { rows: number; bytesLeft: number }[];
}

const bytesOf = (base64: string) => new Uint8Array(Buffer.from(base64.slice(base64.indexOf(',') + 1), 'base64'));

describe('page pictures written in strips', () => {
  test.each([
    // a plan: white, thin lines over strip borders, a coloured room; 300 rows are two full strips and a part
    ['plan-like', 517, 300],
    // one row, narrower than a strip
    ['a single row', 40, 1],
  ])('%s: the file holds the canvas pixels exactly; each strip read is given back', async (_case, width, height) => {
    const { page, problems } = await openCanvas(session);
    const written = await run<Written>(
      page,
      `return (async () => {
        const c = document.createElement('canvas');
        c.width = ${width}; c.height = ${height};
        const g = c.getContext('2d', { alpha: false, willReadFrequently: true });
        g.fillStyle = '#ffffff';
        g.fillRect(0, 0, c.width, c.height);
        g.fillStyle = 'rgb(250, 236, 180)';
        g.fillRect(60, 90, 200, 140);
        g.strokeStyle = '#202030';
        g.lineWidth = 1.3;
        g.beginPath();
        for (let x = 5; x < c.width; x += 37) { g.moveTo(x, 0); g.lineTo(x + 40, c.height); }
        g.moveTo(0, 127.5); g.lineTo(c.width, 128.5);
        g.stroke();
        const reads = [];
        const context = {
          getImageData: (x, y, w, h) => {
            const data = g.getImageData(x, y, w, h);
            reads.push({ rows: h, data: data.data });
            return data;
          },
        };
        const blob = await w.pngRows.contextToPng(context, c.width, c.height);
        const asUrl = (b) => new Promise((ok) => { const r = new FileReader(); r.onload = () => ok(r.result); r.readAsDataURL(b); });
        const whole = g.getImageData(0, 0, c.width, c.height).data;
        return {
          png: await asUrl(blob),
          pixels: await asUrl(new Blob([whole])),
          reads: reads.map((r) => ({ rows: r.rows, bytesLeft: r.data.byteLength })),
        };
      })()`,
    );
    const image = decodePng(bytesOf(written.png));
    const pixels = bytesOf(written.pixels);
    expect([image.width, image.height]).toEqual([width, height]);
    const differs = image.rgba.findIndex((v: number, i: number) => v !== pixels[i]);
    expect(differs < 0 ? null : `sample ${differs}`).toBe(null);
    expect(written.reads.reduce((sum, r) => sum + r.rows, 0)).toBe(height);
    expect(written.reads.map((r) => r.bytesLeft)).toEqual(written.reads.map(() => 0));
    expect(problems.errors).toEqual([]);
    await page.close();
  });
});
