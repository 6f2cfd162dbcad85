import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 as zlibCrc32, deflateRawSync } from 'node:zlib';
import { afterAll, afterEach, describe, expect, test } from 'vitest';
import { crc32, dosDateTime, openZip, zipStored, zipStoredParts, ZipError } from './zip';
import { concatBytes } from '../model/bytes';

const dir = mkdtempSync(join(tmpdir(), 'kestrovane-zip-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const enc = new TextEncoder();
const MOMENT = Date.UTC(2026, 11, 16, 23, 59, 58); // late in the UTC day: a local-time writer would differ

function toDisk(name: string, bytes: Uint8Array): string {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

interface RawEntry {
  name: string;
  /** bytes as they stand in the archive */
  body: Uint8Array;
  method?: number;
  /** declared uncompressed size (default: body length) */
  size?: number;
  /** declared compressed size (default: body length) */
  compressedSize?: number;
}

/** An archive with freely chosen headers, for damaged and hostile files. */
function rawZip(entries: RawEntry[]): Uint8Array {
  const locals: number[] = [];
  const centrals: number[] = [];
  const u16 = (a: number[], v: number) => a.push(v & 0xff, (v >>> 8) & 0xff);
  const u32 = (a: number[], v: number) => a.push(v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff);
  for (const e of entries) {
    const name = [...enc.encode(e.name)];
    const offset = locals.length;
    const head = (a: number[]) => {
      u16(a, e.method ?? 0);
      u16(a, 0);
      u16(a, 0);
      u32(a, 0);
      u32(a, e.compressedSize ?? e.body.length);
      u32(a, e.size ?? e.body.length);
      u16(a, name.length);
      u16(a, 0);
    };
    u32(locals, 0x04034b50);
    u16(locals, 20);
    u16(locals, 0);
    head(locals);
    locals.push(...name);
    for (const b of e.body) locals.push(b);
    u32(centrals, 0x02014b50);
    u16(centrals, 20);
    u16(centrals, 20);
    u16(centrals, 0);
    head(centrals);
    u16(centrals, 0);
    u16(centrals, 0);
    u16(centrals, 0);
    u32(centrals, 0);
    u32(centrals, offset);
    centrals.push(...name);
  }
  const end: number[] = [];
  u32(end, 0x06054b50);
  u16(end, 0);
  u16(end, 0);
  u16(end, entries.length);
  u16(end, entries.length);
  u32(end, centrals.length);
  u32(end, locals.length);
  u16(end, 0);
  return new Uint8Array([...locals, ...centrals, ...end]);
}

describe('the stored archive writer', { timeout: 120_000 }, () => {
  const picture = new Uint8Array(5000).map((_, i) => (i * 7) & 0xff);
  const bytes = zipStored(
    [
      { name: 'assets/' },
      { name: 'assets/page_0.png', data: picture },
      { name: 'project.json', data: enc.encode('{"a":1}') },
    ],
    () => MOMENT,
  );
  const path = toDisk('written.zip', bytes);

  test('unzip tests every entry and gives the data back unchanged', () => {
    const out = execFileSync('unzip', ['-t', path]).toString();
    expect(out).toContain('No errors detected');
    expect(execFileSync('unzip', ['-p', path, 'project.json']).toString()).toBe('{"a":1}');
    expect(new Uint8Array(execFileSync('unzip', ['-p', path, 'assets/page_0.png']))).toEqual(picture);
  });

  test('as parts, entries given as bytes are the caller’s own arrays and the rest lie between them', () => {
    const json = enc.encode('{"a":1}');
    const entries = [
      { name: 'assets/' },
      { name: 'assets/page_0.png', data: picture },
      { name: 'assets/page_1.png', base64: Buffer.from([1, 2, 3]).toString('base64') },
      { name: 'project.json', data: json },
    ];
    const parts = zipStoredParts(entries, () => MOMENT);
    // headers of the folder and the first picture | picture | its neighbour's header and bytes and
    // the next header | project.json | central directory; where the engine cannot decode base64 in
    // place, the neighbour's bytes are decoded on their own and become a part of their own too
    const inPlace = 'setFromBase64' in Uint8Array.prototype;
    expect(parts).toHaveLength(inPlace ? 5 : 7);
    expect(parts[1]).toBe(picture);
    expect(parts[inPlace ? 3 : 5]).toBe(json);
    const own = parts.filter((p) => p !== picture && p !== json);
    expect(new Set(own.map((p) => p.buffer)).size).toBe(inPlace ? 1 : 2);
    const joined = concatBytes(parts);
    expect(joined).toEqual(zipStored(entries, () => MOMENT));
    const file = toDisk('parts.zip', joined);
    expect(execFileSync('unzip', ['-t', file]).toString()).toContain('No errors detected');
    expect(new Uint8Array(execFileSync('unzip', ['-p', file, 'assets/page_1.png']))).toEqual(new Uint8Array([1, 2, 3]));
  });

  test('zipinfo reads the header values of every entry', () => {
    const info = execFileSync('zipinfo', ['-v', path]).toString();
    const blocks = info.split(/Central directory entry #\d+:/).slice(1);
    expect(blocks).toHaveLength(3);
    expect(info).toContain('There is no zipfile comment.');
    for (const block of blocks) {
      expect(block).toMatch(/file system or operating system of origin:\s+MS-DOS, OS\/2 or NT FAT/);
      expect(block).toMatch(/version of encoding software:\s+2\.0/);
      expect(block).toMatch(/minimum software version required to extract:\s+1\.0/);
      expect(block).toMatch(/compression method:\s+none \(stored\)/);
      expect(block).toMatch(/extended local header:\s+no/);
      expect(block).toMatch(/file last modified on \(DOS date\/time\):\s+2026 Dec 16 23:59:58/);
      expect(block).toMatch(/length of extra field:\s+0 bytes/);
      expect(block).toMatch(/length of file comment:\s+0 characters/);
    }
    expect(blocks[0]).toMatch(/MS-DOS file attributes \(10 hex\):\s+dir/);
    expect(blocks[1]).toMatch(/MS-DOS file attributes \(00 hex\):\s+none/);
    expect(blocks[1]).toMatch(/32-bit CRC value \(hex\):\s+([0-9a-f]{8})/);
    expect(blocks[1]).toContain(crc32(picture).toString(16).padStart(8, '0'));
  });

  test('the local headers carry the CRC-32 and both sizes, and no flags', () => {
    const v = new DataView(bytes.buffer, bytes.byteOffset);
    const second = 30 + 'assets/'.length; // the folder entry has no data
    expect(v.getUint32(second, true)).toBe(0x04034b50);
    expect(v.getUint16(second + 4, true)).toBe(10);
    expect(v.getUint16(second + 6, true)).toBe(0);
    expect(v.getUint32(second + 14, true)).toBe(crc32(picture));
    expect(v.getUint32(second + 18, true)).toBe(5000);
    expect(v.getUint32(second + 22, true)).toBe(5000);
    expect(v.getUint16(second + 28, true)).toBe(0);
  });

  test('CRC-32 and DOS times match known values', () => {
    expect(crc32(enc.encode('hello'))).toBe(0x3610a686);
    expect(crc32(enc.encode('123456789'))).toBe(0xcbf43926);
    expect(crc32(new Uint8Array(0))).toBe(0);
    // 2026-12-16 23:59:58 UTC: time 23<<11 | 59<<5 | 29, date 46<<9 | 12<<5 | 16
    expect(dosDateTime(MOMENT)).toEqual({ time: (23 << 11) | (59 << 5) | 29, date: (46 << 9) | (12 << 5) | 16 });
    expect(dosDateTime(0)).toEqual({ time: 0, date: 33 });
  });

  test('CRC-32 agrees with zlib for every length around the eight-byte steps', () => {
    const data = new Uint8Array(4133).map((_, i) => (i * 2654435761) >>> 24);
    for (const n of [1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 4096, 4133]) {
      expect(crc32(data.subarray(0, n)), `${n} bytes`).toBe(zlibCrc32(data.subarray(0, n)));
      expect(crc32(data.subarray(3, 3 + n - 1)), `${n - 1} bytes from an odd offset`).toBe(
        zlibCrc32(data.subarray(3, 3 + n - 1)),
      );
    }
  });

  test('CRC-32 goes on from the CRC-32 of the bytes before, at any cut', () => {
    const data = new Uint8Array(1000).map((_, i) => (i * 40503) >>> 3);
    for (const cut of [0, 1, 7, 8, 9, 500, 999, 1000]) {
      expect(crc32(data.subarray(cut), crc32(data.subarray(0, cut))), `cut at ${cut}`).toBe(zlibCrc32(data));
    }
  });

  test('a name that is not plain ASCII is refused', () => {
    expect(() => zipStored([{ name: 'é.png', data: new Uint8Array(1) }])).toThrow(ZipError);
  });
});

// The engine's in-place base64 decoder (WebKit has one, Node 20 not), made
// here from Node's own decoder with the same answer: what it read and wrote.
type InPlace = { setFromBase64?: (text: string) => { read: number; written: number } };
function installInPlaceDecoder(): void {
  (Uint8Array.prototype as InPlace).setFromBase64 = function (this: Uint8Array, text: string) {
    if (/[^A-Za-z0-9+/=\s]/.test(text) || text.replace(/\s/g, '').length % 4 === 1) {
      throw new SyntaxError('not base64');
    }
    const bytes = Buffer.from(text, 'base64');
    const written = Math.min(bytes.length, this.length);
    this.set(bytes.subarray(0, written));
    return { read: written === bytes.length ? text.length : 0, written };
  };
}

describe('pictures given as base64 text', { timeout: 120_000 }, () => {
  afterEach(() => {
    delete (Uint8Array.prototype as InPlace).setFromBase64;
  });
  const picture = new Uint8Array(7001).map((_, i) => (i * 13) & 0xff);
  const b64 = Buffer.from(picture).toString('base64');
  const cases: [string, string][] = [
    ['padded', b64],
    ['without padding', b64.replace(/=+$/, '')],
    ['with line breaks', b64.replace(/(.{76})/g, '$1\n')],
    ['empty', ''],
  ];
  const archiveOf = (text: string) =>
    zipStored(
      [{ name: 'assets/' }, { name: 'assets/page_0.png', base64: text }, { name: 'p.json', data: enc.encode('{}') }],
      () => MOMENT,
    );

  test.each(cases)('%s: the same bytes decoded in place or on their own, read back by unzip', (_, text) => {
    const expected = zipStored(
      [
        { name: 'assets/' },
        { name: 'assets/page_0.png', data: new Uint8Array(Buffer.from(text, 'base64')) },
        { name: 'p.json', data: enc.encode('{}') },
      ],
      () => MOMENT,
    );
    expect(archiveOf(text)).toEqual(expected); // no in-place decoder
    installInPlaceDecoder();
    const inPlace = archiveOf(text);
    expect(inPlace).toEqual(expected);
    const path = toDisk('base64.zip', inPlace);
    expect(execFileSync('unzip', ['-t', path]).toString()).toContain('No errors detected');
    expect(new Uint8Array(execFileSync('unzip', ['-p', path, 'assets/page_0.png']))).toEqual(
      new Uint8Array(Buffer.from(text, 'base64')),
    );
  });

  test('text that is not base64 fails with the decoder’s error, with or without the in-place decoder', () => {
    expect(() => archiveOf('@@@@')).toThrow();
    installInPlaceDecoder();
    expect(() => archiveOf('@@@@')).toThrow(SyntaxError);
  });
});

describe('the archive reader', { timeout: 120_000 }, () => {
  test('reads stored and deflated entries of an archive made by zip(1)', () => {
    const text = 'measure '.repeat(5000);
    writeFileSync(join(dir, 'project.json'), text);
    writeFileSync(
      join(dir, 'raw.bin'),
      new Uint8Array(3000).map((_, i) => i & 0xff),
    );
    const path = join(dir, 'made-by-zip.zip');
    execFileSync('zip', ['-q', '-9', path, 'project.json'], { cwd: dir });
    execFileSync('zip', ['-q', '-0', path, 'raw.bin'], { cwd: dir });
    const zip = openZip(new Uint8Array(readFileSync(path)));
    expect(zip.names).toEqual(['project.json', 'raw.bin']);
    expect(new TextDecoder().decode(zip.read('project.json')!)).toBe(text);
    expect(zip.read('raw.bin')).toEqual(new Uint8Array(3000).map((_, i) => i & 0xff));
    expect(zip.read('missing')).toBeNull();
    expect(zip.read('PROJECT.JSON')).toBeNull();
  });

  const zeros = new Uint8Array(64 * 1024 * 1024);
  const bomb = new Uint8Array(deflateRawSync(zeros, { level: 9 }));
  const small = new Uint8Array(deflateRawSync(enc.encode('hello world')));

  const tight = { maxEntries: 10_000, maxEntryBytes: 1024 * 1024, maxInflatedBytes: 1024 * 1024 };
  const hostile: [string, () => Uint8Array, (zip: ReturnType<typeof openZip>) => unknown, RegExp, typeof tight?][] = [
    ['no archive at all', () => enc.encode('just text, no zip'), () => 0, /Corrupted zip/],
    ['an empty file', () => new Uint8Array(0), () => 0, /Corrupted zip/],
    [
      'a cut-off archive',
      () => zipStored([{ name: 'a', data: new Uint8Array(100) }]).subarray(0, 60),
      () => 0,
      /Corrupted zip/,
    ],
    [
      'a directory pointing past the end',
      () => {
        const b = zipStored([{ name: 'a', data: new Uint8Array(100) }]);
        new DataView(b.buffer).setUint32(b.length - 6, 1_000_000, true);
        return b;
      },
      () => 0,
      /End of data/,
    ],
    [
      'data that ends early',
      () => rawZip([{ name: 'a', body: new Uint8Array(10), size: 10 }]).subarray(0, 35),
      () => 0,
      /Corrupted zip/,
    ],
    [
      'a huge declared size',
      () => rawZip([{ name: 'a', body: small, method: 8, size: 0xfffffff0 }]),
      (z) => z.read('a'),
      /declares 4294967280 bytes/,
    ],
    [
      'a stored entry larger than the file',
      () => rawZip([{ name: 'a', body: new Uint8Array(4), size: 4000, compressedSize: 4000 }]),
      (z) => z.read('a'),
      /End of data/,
    ],
    [
      'a zip bomb that lies about its size',
      () => rawZip([{ name: 'a', body: bomb, method: 8, size: 1000 }]),
      (z) => z.read('a'),
      /inflates past its declared size/,
    ],
    [
      'a zip bomb that declares its size',
      () => rawZip([{ name: 'a', body: bomb, method: 8, size: zeros.length }]),
      (z) => z.read('a'),
      /declares 67108864 bytes, more than the 1048576 allowed/,
      tight,
    ],
    [
      'an unknown compression method',
      () => rawZip([{ name: 'a', body: small, method: 12 }]),
      (z) => z.read('a'),
      /compression method 12/,
    ],
    [
      'damaged deflated data',
      () => rawZip([{ name: 'a', body: new Uint8Array([0xff, 0xff, 0xff]), method: 8, size: 10 }]),
      (z) => z.read('a'),
      /Corrupted zip/,
    ],
    [
      'a name with ".."',
      () => rawZip([{ name: 'assets/../../etc/passwd', body: new Uint8Array(1) }]),
      () => 0,
      /unsafe entry name/,
    ],
    [
      'an absolute name',
      () => rawZip([{ name: '/etc/passwd', body: new Uint8Array(1) }]),
      () => 0,
      /unsafe entry name/,
    ],
    ['a Windows path name', () => rawZip([{ name: 'C:\\x', body: new Uint8Array(1) }]), () => 0, /unsafe entry name/],
    [
      'thousands of entries',
      () => zipStored(Array.from({ length: 10_001 }, (_, i) => ({ name: `e${i}`, data: new Uint8Array(0) }))),
      () => 0,
      /10001 entries, more than the 10000 allowed/,
    ],
  ];
  test.each(hostile)('%s ends with the reader’s error', (_, make, use, message, limits) => {
    const bytes = make();
    expect(() => use(openZip(bytes, limits))).toThrow(message);
  });

  test('a name that only contains two dots is no path climb', () => {
    const zip = openZip(rawZip([{ name: 'assets/page..0.png', body: new Uint8Array([1]) }]));
    expect(zip.read('assets/page..0.png')).toEqual(new Uint8Array([1]));
  });

  test('inflated bytes of one archive are bounded in total', () => {
    const body = new Uint8Array(deflateRawSync(new Uint8Array(1000)));
    const zip = openZip(
      rawZip([
        { name: 'a', body, method: 8, size: 1000 },
        { name: 'b', body, method: 8, size: 1000 },
      ]),
      { maxEntries: 10, maxEntryBytes: 1500, maxInflatedBytes: 1500 },
    );
    expect(zip.read('a')).toHaveLength(1000);
    expect(() => zip.read('b')).toThrow(/inflate to more than 1500 bytes/);
  });
});
