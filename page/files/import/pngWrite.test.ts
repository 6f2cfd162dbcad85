import { crc32, inflateSync } from 'node:zlib';
import { describe, expect, test } from 'vitest';
import { contextToPng } from './pngWrite';

/** A drawing context over fixed opaque RGBA pixels: only what the writer reads. */
function contextOf(width: number, height: number, pixel: (x: number, y: number) => [number, number, number]) {
  const all = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) all.set([...pixel(x, y), 255], (y * width + x) * 4);
  const context = {
    reads: [] as number[],
    getImageData(x: number, y: number, w: number, h: number) {
      if (x !== 0 || w !== width) throw new Error('whole rows only');
      context.reads.push(h);
      // a fresh copy, as the engine gives
      return { data: all.slice(y * width * 4, (y + h) * width * 4) };
    },
  };
  return context;
}

interface Chunk {
  type: string;
  data: Buffer;
}

/** The chunks of a PNG file, each CRC checked. */
function chunks(file: Buffer): Chunk[] {
  expect([...file.subarray(0, 8)]).toEqual([137, 80, 78, 71, 13, 10, 26, 10]);
  const out: Chunk[] = [];
  for (let at = 8; at < file.length;) {
    const length = file.readUInt32BE(at);
    const type = file.toString('latin1', at + 4, at + 8);
    const data = file.subarray(at + 8, at + 8 + length);
    expect(file.readUInt32BE(at + 8 + length), `CRC of ${type}`).toBe(crc32(file.subarray(at + 4, at + 8 + length)));
    out.push({ type, data });
    at += 12 + length;
  }
  return out;
}

/** The RGB pixels of an 8-bit RGB PNG whose rows are all "Up" filtered, as the standard undoes it. */
function decode(file: Buffer) {
  const list = chunks(file);
  expect(list[0].type).toBe('IHDR');
  expect(list.at(-1)).toEqual({ type: 'IEND', data: Buffer.alloc(0) });
  const ihdr = list[0].data;
  const width = ihdr.readUInt32BE(0);
  const height = ihdr.readUInt32BE(4);
  expect([...ihdr.subarray(8)]).toEqual([8, 2, 0, 0, 0]);
  const raw = inflateSync(Buffer.concat(list.filter((c) => c.type === 'IDAT').map((c) => c.data)));
  const stride = width * 3 + 1;
  expect(raw.length).toBe(stride * height);
  const rgb = Buffer.alloc(width * height * 3);
  for (let y = 0; y < height; y++) {
    expect(raw[y * stride]).toBe(2);
    for (let i = 0; i < width * 3; i++) {
      const up = y > 0 ? rgb[(y - 1) * width * 3 + i] : 0;
      rgb[y * width * 3 + i] = (raw[y * stride + 1 + i] + up) & 0xff;
    }
  }
  return { width, height, rgb };
}

// Deflating megabytes takes a while on a loaded machine.
describe('contextToPng', { timeout: 30_000 }, () => {
  test.each([
    // a white sheet with a dark line across a strip boundary and a coloured patch
    [
      'plan-like',
      301,
      260,
      (x: number, y: number): [number, number, number] =>
        x === 150 || y === 127 || y === 128 ? [20, 20, 30] : x > 200 && y > 200 ? [255, 240, 180] : [255, 255, 255],
    ],
    // every pixel differs from the one above, so no row is all zeros after filtering
    [
      'busy',
      7,
      300,
      (x: number, y: number): [number, number, number] => [(x * 37 + y) & 255, (y * 11) & 255, (x ^ y) & 255],
    ],
    ['one pixel', 1, 1, (): [number, number, number] => [1, 2, 3]],
  ])('%s: the standard decoding gives back every pixel, read in strips', async (_name, width, height, pixel) => {
    const context = contextOf(width, height, pixel);
    const blob = await contextToPng(context as unknown as CanvasRenderingContext2D, width, height);
    expect(blob.type).toBe('image/png');
    const image = decode(Buffer.from(await blob.arrayBuffer()));
    expect([image.width, image.height]).toEqual([width, height]);
    const expected = Buffer.alloc(width * height * 3);
    for (let y = 0; y < height; y++) for (let x = 0; x < width; x++) expected.set(pixel(x, y), (y * width + x) * 3);
    // one comparison, not one per pixel; the first differing pixel when they differ
    const differs = image.rgb.findIndex((v, i) => v !== expected[i]);
    expect(differs < 0 ? null : `pixel ${Math.floor(differs / 3) % width},${Math.floor(differs / 3 / width)}`).toBe(
      null,
    );
    expect(Math.max(...context.reads)).toBeLessThanOrEqual(128);
    expect(context.reads.reduce((a, b) => a + b, 0)).toBe(height);
  });

  test('a white A1 page at scale 2 stays small', async () => {
    const context = contextOf(4767, 300, () => [255, 255, 255]);
    const blob = await contextToPng(context as unknown as CanvasRenderingContext2D, 4767, 300);
    expect(blob.size).toBeLessThan(20_000);
  });
});
