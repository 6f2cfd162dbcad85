// A PNG file from the pixels of a 2D drawing context, read strip by strip so
// that only a few megabytes besides the bitmap are held at a time: 8-bit RGB
// rows (the bitmap is opaque), each with the "Up" filter (rows that repeat
// the row above, most of a plan, become zeros), deflated by the engine's own
// compression stream.
/** Rows read and deflated at a time. */
const STRIP_ROWS = 128;

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();

function crc32(parts: Uint8Array[]): number {
  let c = 0xffffffff;
  for (const p of parts) for (let i = 0; i < p.length; i++) c = CRC_TABLE[(c ^ p[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

/** One PNG chunk: length, type, data, CRC over type and data. */
function chunk(type: string, data: Uint8Array): Uint8Array[] {
  const head = new Uint8Array(8);
  const view = new DataView(head.buffer);
  view.setUint32(0, data.length);
  for (let i = 0; i < 4; i++) head[4 + i] = type.charCodeAt(i);
  const crc = new Uint8Array(4);
  new DataView(crc.buffer).setUint32(0, crc32([head.subarray(4), data]));
  return [head, data, crc];
}

const SIGNATURE = Uint8Array.of(137, 80, 78, 71, 13, 10, 26, 10);

function header(width: number, height: number): Uint8Array {
  const ihdr = new Uint8Array(13);
  const view = new DataView(ihdr.buffer);
  view.setUint32(0, width);
  view.setUint32(4, height);
  ihdr[8] = 8; // bits per sample
  ihdr[9] = 2; // RGB
  return ihdr;
}

/**
 * The filtered RGB rows of a strip of opaque RGBA pixels. `above` holds the
 * RGBA pixels of the row before the strip (zeros at the top) and takes the
 * strip's last row. A pixel equal to the one above gives three zeros, which
 * the fresh output already holds: most of a plan costs one comparison a pixel.
 */
function filterStrip(rgba: Uint8ClampedArray, width: number, rows: number, above: Uint32Array): Uint8Array {
  const stride = width * 3 + 1;
  const out = new Uint8Array(stride * rows);
  const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, width * rows);
  let prev = above;
  let prevAt = 0;
  for (let y = 0; y < rows; y++) {
    const o = y * stride;
    out[o] = 2; // Up
    const at = y * width;
    for (let x = 0; x < width; x++) {
      const p = pixels[at + x];
      const q = prev[prevAt + x];
      if (p === q) continue;
      const j = o + 1 + x * 3;
      out[j] = (p & 0xff) - (q & 0xff);
      out[j + 1] = ((p >>> 8) & 0xff) - ((q >>> 8) & 0xff);
      out[j + 2] = ((p >>> 16) & 0xff) - ((q >>> 16) & 0xff);
    }
    prev = pixels;
    prevAt = at;
  }
  above.set(pixels.subarray((rows - 1) * width, rows * width));
  return out;
}

/** The PNG file of the context's `width` by `height` opaque pixels, as a blob. */
export async function contextToPng(
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D,
  width: number,
  height: number,
): Promise<Blob> {
  const parts: Uint8Array[] = [SIGNATURE, ...chunk('IHDR', header(width, height))];
  const stream = new CompressionStream('deflate');
  const writer = stream.writable.getWriter();
  const reading = (async () => {
    const reader = stream.readable.getReader();
    for (;;) {
      const { done, value } = await reader.read();
      if (done) return;
      parts.push(...chunk('IDAT', value));
    }
  })();
  const above = new Uint32Array(width);
  for (let y = 0; y < height; y += STRIP_ROWS) {
    const rows = Math.min(STRIP_ROWS, height - y);
    const pixels = context.getImageData(0, y, width, rows).data;
    await writer.write(filterStrip(pixels, width, rows, above) as Uint8Array<ArrayBuffer>);
  }
  await writer.close();
  await reading;
  parts.push(...chunk('IEND', new Uint8Array(0)));
  return new Blob(parts as Uint8Array<ArrayBuffer>[], { type: 'image/png' });
}
