// The current-view picture rendered strip by strip (as the ×12 exports make
// it) against the same picture rendered whole: both PNG files are decoded
// outside the browser and compared sample by sample, on a scene whose shapes
// cross the strip borders with glows, shadows and dashes that reach over them.
// The engine anti-aliases a few edge pixels of long shapes differently in a
// smaller bitmap, so the strips may differ there: at most 1 sample in 2,000,
// by at most 64 of 255 (seen here: about 1 in 9,000, by at most 16). A glow
// or shadow cut at a strip border would change tens of thousands of samples
// (without the rows drawn around each strip: 1.3 million, by up to 77).
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { decodePng } from '../../bench/png-decode.mjs';
import { DIST_TEST, openSession, type Session } from './harness';
import { circle, line, openCanvas, pageOf, rect, run, waitForEvent, type CanvasPage } from './canvas-page';

let session: Session;
beforeAll(async () => {
  session = await openSession(DIST_TEST);
});
afterAll(async () => {
  await session?.close();
});

interface Pictures {
  whole: string;
  strips: string;
  count: number;
  size: { width: number; height: number };
}

const bytesOf = (base64: string) => new Uint8Array(Buffer.from(base64.slice(base64.indexOf(',') + 1), 'base64'));

/** Both pictures at `m`: whole through `getExportData`, in strips through `exportViewStrips` and the PNG writer. */
const PICTURES = (m: number) => `return (async () => {
  const whole = ed.getExportData(${m}).dataUrl;
  let rows = null;
  let count = 0;
  const size = await ed.exportViewStrips(${m}, (rgba, n) => {
    count += 1;
    rows ??= new w.pngRows.PngRows(rgba.length / 4 / n);
    return rows.add(rgba, n);
  });
  const parts = w.pngRows.pngFileParts(size.width, size.height, await rows.finish(size.height));
  const strips = await new Promise((ok) => {
    const r = new FileReader();
    r.onload = () => ok(r.result);
    r.readAsDataURL(new Blob(parts, { type: 'image/png' }));
  });
  return { whole, strips, count, size };
})()`;

/** at most this share of samples may differ, by at most WORST */
const SHARE = 1 / 2000;
const WORST = 64;

function sameSamples(a: Uint8Array, b: Uint8Array): { differ: number; worst: number } {
  let differ = 0;
  let worst = 0;
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      differ += 1;
      worst = Math.max(worst, Math.abs(a[i]! - b[i]!));
    }
  }
  return { differ, worst };
}

/**
 * A 1200 × 200 canvas in the view `vpt`: a background picture with detail and
 * rows of rectangles, ellipses and lines over the strip borders (strips of 291
 * rows at 14400 px wide: a border every 24.25 canvas pixels at zoom 1), one of
 * them highlighted (its glow), some dashed, some with an offset shadow.
 */
async function scene(vpt: number[]): Promise<CanvasPage> {
  const shapes = [];
  for (let i = 0; i < 12; i++) {
    shapes.push(rect(`r${i}`, 40 + i * 90, 10 + (i % 4) * 23, 60, 31, { strokeWidth: 1 + (i % 3) }));
    shapes.push(circle(`c${i}`, 80 + i * 90, 100 + (i % 3) * 17, 20 + i, 14));
    shapes.push(line(`l${i}`, { x: 30 + i * 95, y: 5 }, { x: 70 + i * 90, y: 190 }));
  }
  const opened = await openCanvas(session);
  const { page } = opened;
  await run(page, 'w.setArea(1200, 200)');
  await run(page, `ed.addShapeObjects(${JSON.stringify(shapes)})`);
  await run(
    page,
    `const c = document.createElement('canvas');
     c.width = 640; c.height = 360;
     const g = c.getContext('2d');
     for (let y = 0; y < 360; y += 9) for (let x = 0; x < 640; x += 11) {
       g.fillStyle = 'hsl(' + ((x + y) % 360) + ', 60%, ' + (30 + (x * y) % 40) + '%)';
       g.fillRect(x, y, 11, 9);
     }
     ed.loadImage(c.toDataURL('image/png'));`,
  );
  await waitForEvent(page, 'imageLoaded');
  await run(
    page,
    `ed.canvas.setViewportTransform(${JSON.stringify(vpt)});
     ed.selectShape('r3');
     ed.canvas.getObjects().forEach((o, i) => {
       if (i % 5 === 1) o.set({ strokeDashArray: [7, 4] });
       if (i % 7 === 2) o.set({ shadow: new w.fabric.Shadow({ color: 'rgba(0, 255, 120, 0.8)', blur: 9, offsetX: 3, offsetY: 5 }) });
     });
     ed.canvas.renderAll();`,
  );
  return opened;
}

describe('current-view pictures in strips', () => {
  test("the ×12 picture in strips, as a PNG file, has the whole picture's samples", { timeout: 400_000 }, async () => {
    const { page, problems } = await scene([2, 0, 0, 2, -37.5, -11.25]);
    const pictures = await run<Pictures>(page, PICTURES(12));
    expect(pictures.size).toEqual({ width: 14400, height: 2400 });
    expect(pictures.count).toBe(9);
    const whole = decodePng(bytesOf(pictures.whole));
    const strips = decodePng(bytesOf(pictures.strips));
    expect([strips.width, strips.height]).toEqual([whole.width, whole.height]);
    const { differ, worst } = sameSamples(strips.rgba, whole.rgba);
    expect(differ).toBeLessThanOrEqual(whole.rgba.length * SHARE);
    expect(worst).toBeLessThanOrEqual(WORST);
    // the glow (cyan), the shadow (green) and the shapes' orange are all in the picture
    const colours = new Set<string>();
    for (let i = 0; i < whole.rgba.length; i += 4 * 97) {
      const [r, g, b] = [whole.rgba[i]!, whole.rgba[i + 1]!, whole.rgba[i + 2]!];
      if (b > 200 && g > 200 && r < 80) colours.add('cyan');
      if (g > 200 && r < 60 && b < 160 && b > 60) colours.add('green');
      if (r > 230 && g > 150 && g < 200 && b < 60) colours.add('orange');
    }
    expect([...colours].sort()).toEqual(['cyan', 'green', 'orange']);
    expect(problems.errors).toEqual([]);
    await page.close();
  });

  test(
    "at a zoom whose scale is not whole, the strips' pixels are the whole picture's too",
    { timeout: 400_000 },
    async () => {
      const { page } = await scene([1.3, 0, 0, 1.3, -21.7, 3.3]);
      const [differ, worst, samples] = await run<[number, number, number]>(
        page,
        `return (async () => {
        const whole = ed.canvas.toCanvasElement(12);
        const g = whole.getContext('2d');
        let differ = 0;
        let worst = 0;
        let top = 0;
        await ed.exportViewStrips(12, async (rgba, n) => {
          const expected = g.getImageData(0, top, whole.width, n).data;
          for (let i = 0; i < rgba.length; i++) {
            const d = Math.abs(rgba[i] - expected[i]);
            if (d) (differ += 1), (worst = Math.max(worst, d));
          }
          top += n;
          return true;
        });
        return top === whole.height ? [differ, worst, whole.width * whole.height * 4] : [-1, -1, 0];
      })()`,
      );
      expect(samples).toBe(14400 * 2400 * 4);
      expect(differ).toBeLessThanOrEqual(samples * SHARE);
      expect(worst).toBeLessThanOrEqual(WORST);
      await page.close();
    },
  );

  test('a strip sink that stops ends the rendering with no picture', async () => {
    const { page } = await openCanvas(session, pageOf([rect('r', 10, 10, 50, 50)]));
    await run(page, 'w.setArea(300, 200)');
    const result = await run<[unknown, number]>(
      page,
      `return (async () => {
        let calls = 0;
        const size = await ed.exportViewStrips(12, async () => (calls += 1, false));
        return [size, calls];
      })()`,
    );
    expect(result).toEqual([null, 1]);
    await page.close();
  });
});
