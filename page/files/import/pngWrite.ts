// PNG files written strip by strip, so that only a few megabytes besides the
// bitmap (or none, where the strips are rendered one at a time) are held:
// 8-bit RGB rows (the pictures are opaque), each with the "Up" filter (rows
// that repeat the row above, most of a plan, become zeros), deflated by the
// engine's own compression stream.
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
 * The filtered RGB rows of a strip of RGBA pixels. `above` holds the RGBA
 * pixels of the row before the strip (zeros at the top) and takes the strip's
 * last row. A pixel equal to the one above gives three zeros, which the fresh
 * output already holds: most of a plan costs one comparison a pixel. The
 * result is null when a pixel is not fully opaque (its alpha would be lost);
 * checking only the pixels that differ from the one above covers them all,
 * since an equal pixel has the alpha of one already checked.
 */
function filterStrip(
  rgba: Uint8ClampedArray,
  width: number,
  rows: number,
  above: Uint32Array,
  first: boolean,
): Uint8Array | null {
  const stride = width * 3 + 1;
  const out = new Uint8Array(stride * rows);
  const pixels = new Uint32Array(rgba.buffer, rgba.byteOffset, width * rows);
  // the top row has no row above: every pixel of it is checked
  if (first) for (let x = 0; x < width; x++) if (pixels[x] >>> 24 !== 0xff) return null;
  let prev = above;
  let prevAt = 0;
  let alpha = 0xff;
  for (let y = 0; y < rows; y++) {
    const o = y * stride;
    out[o] = 2; // Up
    const at = y * width;
    for (let x = 0; x < width; x++) {
      const p = pixels[at + x];
      const q = prev[prevAt + x];
      if (p === q) continue;
      alpha &= p >>> 24;
      const j = o + 1 + x * 3;
      out[j] = (p & 0xff) - (q & 0xff);
      out[j + 1] = ((p >>> 8) & 0xff) - ((q >>> 8) & 0xff);
      out[j + 2] = ((p >>> 16) & 0xff) - ((q >>> 16) & 0xff);
    }
    prev = pixels;
    prevAt = at;
  }
  if (alpha !== 0xff) return null;
  above.set(pixels.subarray((rows - 1) * width, rows * width));
  return out;
}

/**
 * The compressed rows of an opaque picture that arrives strip by strip, top to
 * bottom, as RGBA pixels: a zlib stream of 8-bit RGB rows, each behind the
 * "Up" filter byte, which is a PNG file's image data and also what a PDF
 * image takes as a deflated stream with PNG predictors. Only the strip at hand
 * and the compressed output are held.
 */
export class PngRows {
  /** the zlib stream as it came out of the compressor */
  readonly data: Uint8Array[] = [];
  private readonly writer: WritableStreamDefaultWriter<BufferSource>;
  private readonly reading: Promise<void>;
  private readonly above: Uint32Array;
  private rows = 0;

  constructor(readonly width: number) {
    const stream = new CompressionStream('deflate');
    this.writer = stream.writable.getWriter();
    this.above = new Uint32Array(width);
    this.reading = (async () => {
      const reader = stream.readable.getReader();
      for (;;) {
        const { done, value } = await reader.read();
        if (done) return;
        this.data.push(value);
      }
    })();
    this.reading.catch(() => {});
  }

  /**
   * Takes the next `rows` rows (RGBA, `width` pixels each). False, and the
   * stream abandoned, when a pixel is not fully opaque.
   */
  async add(rgba: Uint8ClampedArray, rows: number): Promise<boolean> {
    if (rows < 1) return true;
    const filtered = filterStrip(rgba, this.width, rows, this.above, this.rows === 0);
    if (!filtered) {
      await this.writer.abort().catch(() => {});
      return false;
    }
    this.rows += rows;
    await this.writer.write(filtered as Uint8Array<ArrayBuffer>);
    return true;
  }

  /** Ends the stream once all `height` rows have been added; the rows' zlib stream. */
  async finish(height: number): Promise<Uint8Array[]> {
    if (this.rows !== height) throw new Error(`${this.rows} of the picture's ${height} rows were given`);
    await this.writer.close();
    await this.reading;
    return this.data;
  }
}

/** A PNG file's parts around the compressed rows of `PngRows`. */
export function pngFileParts(width: number, height: number, data: Uint8Array[]): Uint8Array[] {
  const parts: Uint8Array[] = [SIGNATURE, ...chunk('IHDR', header(width, height))];
  for (const piece of data) parts.push(...chunk('IDAT', piece));
  parts.push(...chunk('IEND', new Uint8Array(0)));
  return parts;
}

/**
 * Gives a buffer's memory back at once where the engine can (its contents move
 * into an empty buffer and it is left detached), instead of when the garbage
 * is collected: strips read one after another then use the same memory again.
 */
export function releaseBuffer(buffer: ArrayBufferLike): void {
  (buffer as { transfer?: (length: number) => unknown }).transfer?.(0);
}

/** The PNG file of the context's `width` by `height` opaque pixels, as a blob. */
export async function contextToPng(
  context: OffscreenCanvasRenderingContext2D | CanvasRenderingContext2D,
  width: number,
  height: number,
): Promise<Blob> {
  const rows = new PngRows(width);
  for (let y = 0; y < height; y += STRIP_ROWS) {
    const count = Math.min(STRIP_ROWS, height - y);
    const pixels = context.getImageData(0, y, width, count).data;
    const opaque = await rows.add(pixels, count);
    releaseBuffer(pixels.buffer);
    if (!opaque) throw new Error('the page picture is not opaque');
  }
  const parts = pngFileParts(width, height, await rows.finish(height));
  return new Blob(parts as Uint8Array<ArrayBuffer>[], { type: 'image/png' });
}
