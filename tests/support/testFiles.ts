// Test support for the writers: a real PNG made from raw pixels, files in a
// scratch folder, and the independent readers (poppler's pdfinfo and pdftotext,
// Python's csv module) that read the results back.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { deflateSync } from 'node:zlib';
import type { Shape } from '../../page/model';

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n;
  for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
  return c >>> 0;
});

function crc32(bytes: Buffer): number {
  let c = 0xffffffff;
  for (const b of bytes) c = CRC_TABLE[(c ^ b) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

function chunk(type: string, data: Buffer): Buffer {
  const head = Buffer.alloc(8);
  head.writeUInt32BE(data.length, 0);
  head.write(type, 4, 'latin1');
  const crc = Buffer.alloc(4);
  crc.writeUInt32BE(crc32(Buffer.concat([head.subarray(4), data])), 0);
  return Buffer.concat([head, data, crc]);
}

type Pixel = [number, number, number, number];

function paeth(a: number, b: number, c: number): number {
  const p = a + b - c;
  const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
  return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

/** Applies PNG row filter `kind` to `row` against `prev` (both without filter bytes). */
function filterRow(kind: number, row: Buffer, prev: Buffer, bpp: number): Buffer {
  const out = Buffer.alloc(row.length + 1);
  out[0] = kind;
  for (let i = 0; i < row.length; i++) {
    const a = i >= bpp ? row[i - bpp] : 0;
    const b = prev[i];
    const c = i >= bpp ? prev[i - bpp] : 0;
    const predicted = [0, a, b, (a + b) >> 1, paeth(a, b, c)][kind];
    out[i + 1] = (row[i] - predicted) & 0xff;
  }
  return out;
}

/**
 * A PNG (8-bit RGBA, or RGB with `channels` 3) whose pixel at (x, y) is
 * `pixel(x, y)`; row y uses filter `filters[y % filters.length]`.
 */
export function makePng(
  width: number,
  height: number,
  pixel: (x: number, y: number) => Pixel,
  opts: { channels?: 3 | 4; filters?: number[]; colourType?: number } = {},
): Buffer {
  const channels = opts.channels ?? 4;
  const filters = opts.filters ?? [0];
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, opts.colourType ?? (channels === 4 ? 6 : 2), 0, 0, 0], 8);
  let prev = Buffer.alloc(width * channels);
  const rows: Buffer[] = [];
  for (let y = 0; y < height; y++) {
    const row = Buffer.alloc(width * channels);
    for (let x = 0; x < width; x++) row.set(pixel(x, y).slice(0, channels), x * channels);
    rows.push(filterRow(filters[y % filters.length], row, prev, channels));
    prev = row;
  }
  return Buffer.concat([
    Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
    chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(Buffer.concat(rows))),
    chunk('IEND', Buffer.alloc(0)),
  ]);
}

export const dataUrlOf = (png: Buffer) => `data:image/png;base64,${png.toString('base64')}`;

/** An RGBA PNG data URL of `width` × `height`, every pixel the colour given. */
export function pngDataUrl(width: number, height: number, rgba: Pixel = [34, 34, 34, 255]): string {
  return dataUrlOf(makePng(width, height, () => rgba));
}

/** The RGB samples of the PDF's first embedded picture, as pdfimages writes it (a binary PPM). */
export function embeddedPicture(pdfPath: string): { width: number; height: number; rgb: Buffer } {
  const prefix = join(mkdtempSync(join(tmpdir(), 'kestrovane-images-')), 'img');
  execFileSync('pdfimages', ['-f', '1', '-l', '1', pdfPath, prefix]);
  const ppm = readFileSync(`${prefix}-000.ppm`);
  const m = /^P6\s+(\d+)\s+(\d+)\s+255\s/.exec(ppm.subarray(0, 40).toString('latin1'))!;
  return { width: Number(m[1]), height: Number(m[2]), rgb: ppm.subarray(m[0].length) };
}

export function scratchFile(name: string, content: Uint8Array | string): string {
  const dir = mkdtempSync(join(tmpdir(), 'kestrovane-output-'));
  const path = join(dir, name);
  writeFileSync(path, content);
  return path;
}

export const MM_PER_PT = 25.4 / 72;

/** pdfinfo's page count and the first page's size in millimetres. */
export function pdfInfo(path: string): { pages: number; widthMm: number; heightMm: number } {
  const out = execFileSync('pdfinfo', [path], { encoding: 'utf8' });
  const pages = Number(/^Pages:\s+(\d+)/m.exec(out)![1]);
  const size = /^Page size:\s+([\d.]+) x ([\d.]+) pts/m.exec(out)!;
  return { pages, widthMm: Number(size[1]) * MM_PER_PT, heightMm: Number(size[2]) * MM_PER_PT };
}

/** The text of each page, laid out as on the page. */
export function pdfPages(path: string): string[] {
  const out = execFileSync('pdftotext', ['-layout', '-enc', 'UTF-8', path, '-'], { encoding: 'utf8' });
  return out.split('\f').slice(0, -1);
}

/** One word as `pdftotext -bbox` places it: its page (from 0) and its box in millimetres from the top-left corner. */
export interface PdfWord {
  page: number;
  text: string;
  xMin: number;
  yMin: number;
  xMax: number;
  yMax: number;
}

/** Every word of the document with its box, in reading order. */
export function pdfWords(path: string): PdfWord[] {
  const out = execFileSync('pdftotext', ['-bbox', '-enc', 'UTF-8', path, '-'], {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  const words: PdfWord[] = [];
  out
    .split('<page ')
    .slice(1)
    .forEach((page, index) => {
      for (const m of page.matchAll(
        /<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)<\/word>/g,
      )) {
        const [xMin, yMin, xMax, yMax] = m.slice(1, 5).map((v) => Number(v) * MM_PER_PT);
        words.push({ page: index, text: m[5], xMin, yMin, xMax, yMax });
      }
    });
  return words;
}

/** The rows of a CSV file as Debian's Python csv module reads them (UTF-8, no byte order mark expected). */
export function readCsv(path: string): string[][] {
  const script = [
    'import csv, io, json, sys',
    'data = open(sys.argv[1], "rb").read()',
    'assert not data.startswith(b"\\xef\\xbb\\xbf"), "byte order mark"',
    'print(json.dumps(list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))))',
  ].join('\n');
  return JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, path], { encoding: 'utf8' }));
}

const BASE = {
  label: '',
  fillColor: 'rgba(255, 176, 32, 0.15)',
  strokeColor: '#FFB020',
  strokeWidth: 2,
  unit: 'm',
  createdAt: Date.UTC(2024, 2, 5, 14, 7, 9, 250),
  updatedAt: Date.UTC(2024, 2, 5, 14, 7, 9, 250),
};

export function line(id: string, length: number, extra: Record<string, unknown> = {}): Shape {
  return {
    ...BASE,
    id,
    type: 'line',
    start: { x: 0, y: 0 },
    end: { x: 10, y: 0 },
    length,
    measurement: length,
    ...extra,
  } as Shape;
}

export function rect(id: string, area: number, perimeter: number, extra: Record<string, unknown> = {}): Shape {
  return {
    ...BASE,
    id,
    type: 'rectangle',
    x: 0,
    y: 0,
    width: 1,
    height: 1,
    rotation: 0,
    area,
    perimeter,
    measurement: area,
    ...extra,
  } as Shape;
}

export function freehand(id: string, measurement: number, extra: Record<string, unknown> = {}): Shape {
  return { ...BASE, id, type: 'freehand', points: [], path: '', measurement, ...extra } as Shape;
}
