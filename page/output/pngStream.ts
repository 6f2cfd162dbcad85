// A PNG picture turned, row by row, into the form a PDF image takes directly:
// its RGB samples, each row behind a filter byte, deflated (a FlateDecode
// stream with PNG predictors). The pixels are never held whole: the picture's
// compressed data is inflated as a stream, each row is unfiltered against the
// previous one, its alpha dropped and the row deflated again as a stream. A
// canvas picture of 14400 × 9600 pixels would otherwise be decoded into more
// than half a gigabyte of samples, and split and filtered in further copies.

export interface FlatePicture {
  width: number;
  height: number;
  /** zlib stream of rows, in pieces: a PNG filter byte and width × 3 RGB samples each */
  data: Uint8Array[];
}

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
/** rows are handed to the compressor in batches of about this many bytes */
const BATCH_BYTES = 1 << 20;

interface Header {
  width: number;
  height: number;
  channels: 3 | 4;
  idat: Uint8Array[];
}

/** The header and compressed data of an 8-bit RGB or RGBA, non-interlaced PNG; null for any other kind. */
function readPng(bytes: Uint8Array): Header | null {
  if (bytes.length < 33 || SIGNATURE.some((b, i) => bytes[i] !== b)) return null;
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  let width = 0;
  let height = 0;
  let channels: 3 | 4 | 0 = 0;
  const idat: Uint8Array[] = [];
  for (let at = 8; at + 12 <= bytes.length;) {
    const length = view.getUint32(at);
    const type = String.fromCharCode(bytes[at + 4], bytes[at + 5], bytes[at + 6], bytes[at + 7]);
    const data = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = view.getUint32(at + 8);
      height = view.getUint32(at + 12);
      const [depth, colour, , , interlace] = data.subarray(8, 13);
      if (depth !== 8 || interlace !== 0 || (colour !== 2 && colour !== 6)) return null;
      channels = colour === 6 ? 4 : 3;
    } else if (type === 'IDAT') idat.push(data);
    else if (type === 'IEND') break;
    at += 12 + length;
  }
  if (!channels || width === 0 || height === 0 || idat.length === 0) return null;
  return { width, height, channels, idat };
}

/** Reverses a PNG row filter in place (`row` without its filter byte). */
function unfilter(kind: number, row: Uint8Array, prev: Uint8Array, bpp: number): void {
  const n = row.length;
  switch (kind) {
    case 0:
      return;
    case 1:
      for (let i = bpp; i < n; i++) row[i] = (row[i] + row[i - bpp]) & 0xff;
      return;
    case 2:
      for (let i = 0; i < n; i++) row[i] = (row[i] + prev[i]) & 0xff;
      return;
    case 3:
      for (let i = 0; i < bpp; i++) row[i] = (row[i] + (prev[i] >> 1)) & 0xff;
      for (let i = bpp; i < n; i++) row[i] = (row[i] + ((row[i - bpp] + prev[i]) >> 1)) & 0xff;
      return;
    case 4:
      for (let i = 0; i < bpp; i++) row[i] = (row[i] + prev[i]) & 0xff;
      for (let i = bpp; i < n; i++) {
        const a = row[i - bpp];
        const b = prev[i];
        const c = prev[i - bpp];
        const pa = b > c ? b - c : c - b;
        const pb = a > c ? a - c : c - a;
        const pc = a + b > c + c ? a + b - c - c : c + c - a - b;
        row[i] = (row[i] + (pa <= pb && pa <= pc ? a : pb <= pc ? b : c)) & 0xff;
      }
      return;
    default:
      throw new Error(`PNG row filter ${kind} is not defined`);
  }
}

/**
 * Writes one row as RGB behind the "Sub" filter byte into `out`; false when
 * a pixel of an RGBA row is not fully opaque.
 */
function subRgbRow(row: Uint8Array, channels: number, out: Uint8Array): boolean {
  out[0] = 1;
  out[1] = row[0];
  out[2] = row[1];
  out[3] = row[2];
  let alpha = channels === 4 ? row[3] : 255;
  for (let s = channels, o = 4; s < row.length; s += channels, o += 3) {
    out[o] = (row[s] - row[s - channels]) & 0xff;
    out[o + 1] = (row[s + 1] - row[s + 1 - channels]) & 0xff;
    out[o + 2] = (row[s + 2] - row[s + 2 - channels]) & 0xff;
    if (channels === 4) alpha &= row[s + 3];
  }
  return alpha === 255;
}

async function readAll(stream: ReadableStream<Uint8Array>): Promise<Uint8Array[]> {
  const parts: Uint8Array[] = [];
  const reader = stream.getReader();
  for (;;) {
    const { value, done } = await reader.read();
    if (done) return parts;
    parts.push(value);
  }
}

/**
 * The picture as a deflated RGB stream, or null when it is not an 8-bit RGB
 * or RGBA PNG without interlacing, or when any pixel is not fully opaque (its
 * transparency would be lost); the caller then embeds it another way. A PNG
 * whose data is damaged rejects.
 */
export async function pngToFlateRgb(bytes: Uint8Array): Promise<FlatePicture | null> {
  const png = readPng(bytes);
  if (!png) return null;
  const { width, height, channels, idat } = png;
  const stride = width * channels;
  const outStride = 1 + width * 3;
  const rowsPerBatch = Math.max(1, Math.floor(BATCH_BYTES / outStride));

  const inflater = new DecompressionStream('deflate');
  const deflater = new CompressionStream('deflate');
  const feed = inflater.writable.getWriter();
  const feeding = (async () => {
    for (const part of idat) await feed.write(part as Uint8Array<ArrayBuffer>);
    await feed.close();
  })();
  feeding.catch(() => {});
  const sink = deflater.writable.getWriter();
  const compressed = readAll(deflater.readable);
  compressed.catch(() => {});

  let prev = new Uint8Array(stride);
  let row = new Uint8Array(stride);
  let filled = -1; // -1: the filter byte comes next
  let kind = 0;
  let rows = 0;
  let batch = new Uint8Array(rowsPerBatch * outStride);
  let inBatch = 0;
  let opaque = true;

  const emitRow = () => {
    if (!subRgbRow(row, channels, batch.subarray(inBatch * outStride, (inBatch + 1) * outStride))) opaque = false;
    inBatch += 1;
  };
  const flush = async () => {
    if (inBatch === 0) return;
    await sink.ready;
    sink.write(batch.subarray(0, inBatch * outStride)).catch(() => {});
    batch = new Uint8Array(rowsPerBatch * outStride);
    inBatch = 0;
  };

  const reader = inflater.readable.getReader();
  try {
    while (rows < height) {
      const { value, done } = await reader.read();
      if (done) break;
      for (let i = 0; i < value.length && rows < height;) {
        if (filled < 0) {
          kind = value[i++];
          filled = 0;
          continue;
        }
        const take = Math.min(stride - filled, value.length - i);
        row.set(value.subarray(i, i + take), filled);
        filled += take;
        i += take;
        if (filled === stride) {
          unfilter(kind, row, prev, channels);
          emitRow();
          [prev, row] = [row, prev];
          filled = -1;
          rows += 1;
          if (inBatch === rowsPerBatch) await flush();
        }
      }
      if (!opaque) break;
    }
    if (!opaque || rows < height) {
      await reader.cancel().catch(() => {});
      await sink.abort().catch(() => {});
      if (!opaque) return null;
      throw new Error('PNG data ends before its last row');
    }
    await flush();
    await sink.close();
    await reader.cancel().catch(() => {});
    return { width, height, data: await compressed };
  } catch (err) {
    await sink.abort().catch(() => {});
    throw err;
  }
}
