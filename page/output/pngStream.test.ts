import { describe, expect, it, vi } from 'vitest';
import { inflateSync } from 'node:zlib';
import { pngToFlateRgb } from './pngStream';
import { createPDF, preparePicture } from './report';
import { dataUrlOf, embeddedPicture, makePng, scratchFile } from '../../tests/support/testFiles';

// the documents are read back by outside programs, which take their time on a busy machine
vi.setConfig({ testTimeout: 30_000 });

const W = 37;
const H = 23;
/** a picture where every sample differs from its neighbours, so a wrong predictor shows */
const pattern = (x: number, y: number): [number, number, number, number] => [
  (x * 7 + y * 3) & 0xff,
  (x * x + y * 11) & 0xff,
  (x * y * 5 + 17) & 0xff,
  255,
];
const expectedRgb = () => {
  const out = Buffer.alloc(W * H * 3);
  for (let y = 0; y < H; y++) for (let x = 0; x < W; x++) out.set(pattern(x, y).slice(0, 3), (y * W + x) * 3);
  return out;
};

/** Undoes the Sub predictor of each row of a decoded stream. */
function rowsOf(data: Uint8Array, width: number): Buffer {
  const raw = inflateSync(data);
  const stride = 1 + width * 3;
  const out = Buffer.alloc((raw.length / stride) * width * 3);
  for (let r = 0; r * stride < raw.length; r++) {
    expect(raw[r * stride]).toBe(1);
    for (let i = 0; i < width * 3; i++) {
      const left = i >= 3 ? out[r * width * 3 + i - 3] : 0;
      out[r * width * 3 + i] = (raw[r * stride + 1 + i] + left) & 0xff;
    }
  }
  return out;
}

describe('PNG to deflated RGB rows', () => {
  it.each([
    ['RGBA, every row filter', 4, [0, 1, 2, 3, 4]],
    ['RGBA, Paeth only', 4, [4]],
    ['RGB, every row filter', 3, [4, 3, 2, 1, 0]],
  ] as const)('%s: the samples come out exactly', async (_name, channels, filters) => {
    const png = makePng(W, H, pattern, { channels, filters: [...filters] });
    const flat = (await pngToFlateRgb(png))!;
    expect([flat.width, flat.height]).toEqual([W, H]);
    expect(rowsOf(Buffer.concat(flat.data), W).equals(expectedRgb())).toBe(true);
  });

  it('a picture with any transparent pixel is left to the other way', async () => {
    const png = makePng(W, H, (x, y) => (x === 30 && y === 20 ? [0, 0, 0, 254] : pattern(x, y)));
    expect(await pngToFlateRgb(png)).toBeNull();
    expect(typeof (await preparePicture(dataUrlOf(png)))).toBe('string');
  });

  it('other kinds of PNG and other files are left alone; damaged data rejects', async () => {
    expect(await pngToFlateRgb(makePng(4, 4, pattern, { colourType: 0, channels: 3 }))).toBeNull();
    expect(await pngToFlateRgb(new Uint8Array([1, 2, 3]))).toBeNull();
    const png = makePng(W, H, pattern);
    const idat = png.indexOf('IDAT') + 4;
    png.fill(0x55, idat + 10, idat + 40);
    await expect(pngToFlateRgb(png)).rejects.toThrow();
    const cut = makePng(W, H, pattern);
    // a stream that ends early: only the first rows' data
    const short = Buffer.concat([cut.subarray(0, 33), cut.subarray(33)]);
    short.writeUInt32BE(H * 2, 20);
    await expect(pngToFlateRgb(short)).rejects.toThrow();
  });

  it('the report embeds the prepared picture; pdfimages reads back the very pixels', async () => {
    const url = dataUrlOf(makePng(W, H, pattern, { filters: [0, 1, 2, 3, 4] }));
    for (const picture of [await preparePicture(url), url]) {
      const path = scratchFile('p.pdf', new Uint8Array(createPDF(picture, H / W, []).output('arraybuffer')));
      const image = embeddedPicture(path);
      expect([image.width, image.height]).toEqual([W, H]);
      expect(image.rgb.equals(expectedRgb())).toBe(true);
    }
  });
});
