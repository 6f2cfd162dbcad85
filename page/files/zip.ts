// The ZIP container of project files: the only place that knows the ZIP layout
// and the only importer of the DEFLATE decoder.
//
// Writing: every entry stored, CRC-32 and sizes in the local header, no data
// descriptor, no extra field, no comment, version made by 20 (MS-DOS), version
// needed 10, the MS-DOS directory bit on folder entries, modification times in
// UTC in MS-DOS form. The header bytes are written here directly because a
// general ZIP library writes local time and its own version numbers.
//
// Reading: stored and deflated entries, looked up by exact name, checksums not
// verified. A hostile archive ends in an error instead of exhausting memory or
// time: the entry count, each entry's declared size and the total of inflated
// bytes are bounded, a deflated entry may not grow past its declared size, and
// names that climb out of the archive ("..", absolute paths) are refused.
import { Inflate } from 'fflate';
import { base64ToBytes, decodedBase64Length, decodeBase64Into } from './base64';
import { measured, now } from './timing';
import { asByteSource, concatBytes, type ByteSource } from '../model/bytes';

export interface ZipEntry {
  name: string;
  /** The entry's content; absent (as `base64` is) for a folder entry (its name ends with "/"). */
  data?: Uint8Array;
  /** The content as base64 text instead, decoded straight into its place in the archive. */
  base64?: string;
  /**
   * Where the CRC-32 of `data` is kept when `data` never changes: taken from
   * there when filled in, else worked out and filled in.
   */
  checksum?: { crc?: number };
}

/** Limits of the reader; the defaults hold any archive the program writes. */
export interface ZipLimits {
  maxEntries: number;
  /** Largest declared uncompressed size of one entry, in bytes. */
  maxEntryBytes: number;
  /** Most bytes all deflated reads of one archive may produce together. */
  maxInflatedBytes: number;
}

export const DEFAULT_ZIP_LIMITS: ZipLimits = {
  maxEntries: 10_000,
  maxEntryBytes: 256 * 1024 * 1024,
  maxInflatedBytes: 512 * 1024 * 1024,
};

/** Failure words of the reader; the Open flow recognises a damaged archive by them. */
const CORRUPTED = 'Corrupted zip';
const END_OF_DATA = 'End of data reached';

export class ZipError extends Error {
  override name = 'ZipError';
}

// ---- CRC-32 (IEEE), slicing by eight ----

const CRC_TABLES: Uint32Array[] = (() => {
  const t0 = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t0[n] = c >>> 0;
  }
  const tables = [t0];
  for (let k = 1; k < 8; k++) {
    const prev = tables[k - 1];
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; n++) t[n] = (prev[n] >>> 8) ^ t0[prev[n] & 0xff];
    tables.push(t);
  }
  return tables;
})();

/** CRC-32 of `data`; given the CRC-32 of the bytes before it, that of both together. */
export function crc32(data: Uint8Array, before = 0): number {
  const [t0, t1, t2, t3, t4, t5, t6, t7] = CRC_TABLES;
  let c = (before ^ 0xffffffff) >>> 0;
  let i = 0;
  const end8 = data.length - (data.length % 8);
  for (; i < end8; i += 8) {
    c ^= data[i] | (data[i + 1] << 8) | (data[i + 2] << 16) | (data[i + 3] << 24);
    c =
      t7[c & 0xff] ^
      t6[(c >>> 8) & 0xff] ^
      t5[(c >>> 16) & 0xff] ^
      t4[c >>> 24] ^
      t3[data[i + 4]] ^
      t2[data[i + 5]] ^
      t1[data[i + 6]] ^
      t0[data[i + 7]];
  }
  for (; i < data.length; i++) c = t0[(c ^ data[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// ---- writing ----

const LOCAL_SIG = 0x04034b50;
const CENTRAL_SIG = 0x02014b50;
const END_SIG = 0x06054b50;
const LOCAL_LEN = 30;
const CENTRAL_LEN = 46;
const END_LEN = 22;
const VERSION_MADE_BY = 20; // high byte 0: MS-DOS
const VERSION_NEEDED = 10;
const DOS_DIRECTORY = 16;

/** MS-DOS time and date of a moment, taken in UTC (two-second resolution; 1980 at the earliest). */
export function dosDateTime(ms: number): { time: number; date: number } {
  const d = new Date(ms);
  if (!Number.isFinite(ms) || d.getUTCFullYear() < 1980) return { time: 0, date: (1 << 5) | 1 };
  const time = (d.getUTCHours() << 11) | (d.getUTCMinutes() << 5) | (d.getUTCSeconds() >> 1);
  const date = ((Math.min(d.getUTCFullYear(), 2107) - 1980) << 9) | ((d.getUTCMonth() + 1) << 5) | d.getUTCDate();
  return { time, date };
}

function asciiName(name: string): Uint8Array {
  const out = new Uint8Array(name.length);
  for (let i = 0; i < name.length; i++) {
    const c = name.charCodeAt(i);
    if (c > 0x7e || c < 0x20) throw new ZipError(`entry name is not plain ASCII: ${JSON.stringify(name)}`);
    out[i] = c;
  }
  return out;
}

/** Little-endian header fields, each [width in bytes, value], written from `at` on. */
function putFields(v: DataView, at: number, fields: [2 | 4, number][]): number {
  for (const [width, value] of fields) {
    if (width === 2) v.setUint16(at, value, true);
    else v.setUint32(at, value, true);
    at += width;
  }
  return at;
}

/** The fields both headers of an entry share, in the order both hold them: time, date, CRC-32, sizes, name length. */
function sharedFields(e: Laid): [2 | 4, number][] {
  return [
    [2, e.when.time],
    [2, e.when.date],
    [4, e.crc],
    [4, e.size], // compressed: stored, so the same
    [4, e.size],
    [2, e.name.length],
  ];
}

/** An entry's local header at `at`: CRC-32 and sizes in it, no flags (no data descriptor, no UTF-8 names). */
function writeLocal(v: DataView, out: Uint8Array, at: number, e: Laid): void {
  const flags = 0;
  const stored = 0;
  const extraLength = 0;
  const end = putFields(v, at, [
    [4, LOCAL_SIG],
    [2, VERSION_NEEDED],
    [2, flags],
    [2, stored],
    ...sharedFields(e),
    [2, extraLength],
  ]);
  out.set(e.name, end);
}

/** An entry's central directory record at `at`; gives its length. */
function writeCentral(v: DataView, out: Uint8Array, at: number, e: Laid): number {
  const [flags, stored, extraLength, commentLength, disk, internalAttributes] = [0, 0, 0, 0, 0, 0];
  const end = putFields(v, at, [
    [4, CENTRAL_SIG],
    [2, VERSION_MADE_BY],
    [2, VERSION_NEEDED],
    [2, flags],
    [2, stored],
    ...sharedFields(e),
    [2, extraLength],
    [2, commentLength],
    [2, disk],
    [2, internalAttributes],
    [4, e.folder ? DOS_DIRECTORY : 0],
    [4, e.offset],
  ]);
  out.set(e.name, end);
  return end + e.name.length - at;
}

/** One entry as laid out: where its local header starts, its size, time and checksum. */
interface Laid {
  name: Uint8Array;
  folder: boolean;
  size: number;
  offset: number;
  when: { time: number; date: number };
  crc: number;
}

/** Base64 text that the engine could not decode in place as laid out (white space in it, say). */
class NotInPlace {
  constructor(readonly index: number) {}
}

function layOut(entries: ZipEntry[], when: () => number): { laid: Laid[]; dirOffset: number; centralSize: number } {
  const laid: Laid[] = [];
  let offset = 0;
  let centralSize = 0;
  for (const entry of entries) {
    const name = asciiName(entry.name);
    const folder = entry.data === undefined && entry.base64 === undefined;
    const size = entry.data?.length ?? (entry.base64 === undefined ? 0 : decodedBase64Length(entry.base64));
    laid.push({ name, folder, size, offset, when: dosDateTime(when()), crc: 0 });
    offset += LOCAL_LEN + name.length + size;
    centralSize += CENTRAL_LEN + name.length;
    if (offset > 0xffffffff) throw new ZipError('archive larger than 4 GB');
  }
  if (entries.length > 0xffff) throw new ZipError('more than 65535 entries');
  return { laid, dirOffset: offset, centralSize };
}

/**
 * The archive as parts to be written one after the other: the content of each
 * entry given as `data` is a part of its own (the caller's very array, never
 * copied); headers, decoded base64 and the central directory share one new
 * buffer, of which the other parts are views.
 */
function writeArchive(entries: ZipEntry[], when: () => number): Uint8Array[] {
  const { laid, dirOffset, centralSize } = layOut(entries, when);
  const allocating = now();
  const apart = entries.reduce((n, entry) => n + (entry.data?.length ?? 0), 0);
  const out = new Uint8Array(dirOffset + centralSize + END_LEN - apart);
  measured('save:allocate', allocating);
  const v = new DataView(out.buffer);
  const parts: Uint8Array[] = [];
  let at = 0; // where the next header goes in `out`
  let partStart = 0;
  laid.forEach((e, i) => {
    const entry = entries[i];
    const start = at + LOCAL_LEN + e.name.length;
    const data = entry.data ?? out.subarray(start, start + e.size);
    const copying = now();
    if (entry.data === undefined && entry.base64 !== undefined && !decodeBase64Into(entry.base64, data)) {
      throw new NotInPlace(i);
    }
    measured('save:decode', copying);
    const summing = now();
    e.crc = e.folder ? 0 : (entry.checksum?.crc ?? crc32(data));
    if (entry.checksum !== undefined && entry.data !== undefined) entry.checksum.crc = e.crc;
    measured('save:crc', summing);
    writeLocal(v, out, at, e);
    if (entry.data === undefined) {
      at = start + e.size;
    } else {
      parts.push(out.subarray(partStart, start), entry.data);
      at = partStart = start;
    }
  });
  let central = at;
  for (const e of laid) central += writeCentral(v, out, central, e);
  putFields(v, central, [
    [4, END_SIG],
    [2, 0],
    [2, 0],
    [2, entries.length],
    [2, entries.length],
    [4, centralSize],
    [4, dirOffset],
    [2, 0 /* comment length */],
  ]);
  parts.push(out.subarray(partStart));
  return parts.filter((part) => part.length > 0);
}

/**
 * The archive of `entries`, in their order, all stored, as parts to be written
 * one after the other: entries given as bytes are parts of their own, never
 * copied, and pictures given as base64 text are decoded straight into their
 * place beside the headers, so no picture is held twice. `when` gives each
 * entry's modification time (default: the moment it is laid out). Base64 that
 * is not base64 fails with the decoder's error.
 */
export function zipStoredParts(entries: ZipEntry[], when: () => number = Date.now): Uint8Array[] {
  let list = entries;
  for (;;) {
    try {
      return writeArchive(list, when);
    } catch (err) {
      if (!(err instanceof NotInPlace)) throw err;
      // decoded on its own (which fails on text that is not base64), then laid out again
      list = list.map((e, i) => (i === err.index ? { name: e.name, data: base64ToBytes(e.base64!) } : e));
    }
  }
}

/** The same archive as one byte array. */
export function zipStored(entries: ZipEntry[], when: () => number = Date.now): Uint8Array {
  return concatBytes(zipStoredParts(entries, when));
}

// ---- reading ----

interface CentralRecord {
  name: string;
  flags: number;
  method: number;
  compressedSize: number;
  size: number;
  localOffset: number;
}

export interface ZipReader {
  /** Entry names in directory order. */
  readonly names: string[];
  /** The entry's bytes; null when the archive has no entry with exactly this name. */
  read(name: string): Uint8Array | null;
  /**
   * The entry checked as `read` checks it, its bytes left where they are:
   * its size, and the function that gives the bytes (a stored entry's are
   * read from the archive only then). Null when there is no such entry.
   */
  readLater(name: string): { size: number; bytes: () => Uint8Array } | null;
}

function corrupted(what: string): ZipError {
  return new ZipError(`${CORRUPTED}: ${what}`);
}

function endOfData(what: string): ZipError {
  return new ZipError(`${END_OF_DATA} (${what})`);
}

/** A name that could point outside the folder an archive is unpacked into. */
function unsafeName(name: string): boolean {
  if (/^[/\\]/.test(name) || /^[A-Za-z]:/.test(name)) return true;
  return name.split(/[/\\]/).some((segment) => segment === '..');
}

const utf8 = new TextDecoder('utf-8');
const latin1 = new TextDecoder('latin1');

function viewOf(bytes: Uint8Array): DataView {
  return new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
}

/**
 * Opens an archive: finds its end record and reads its central directory.
 * Fails with a ZipError when the bytes are no ZIP archive this reader takes.
 * Given a source, only the end of the file, the directory and the local
 * headers are read here; entries are read when asked for.
 */
export function openZip(input: Uint8Array | ByteSource, limits: ZipLimits = DEFAULT_ZIP_LIMITS): ZipReader {
  const source = asByteSource(input);
  const len = source.size;
  // the end record sits in the last END_LEN bytes, or before a comment of at most 64 KiB
  let tailStart = Math.max(0, len - END_LEN);
  let tail = source.read(tailStart, len);
  if (tail.length < END_LEN || viewOf(tail).getUint32(0, true) !== END_SIG) {
    tailStart = Math.max(0, len - END_LEN - 0xffff);
    tail = source.read(tailStart, len);
  }
  const tailView = viewOf(tail);
  let end = -1;
  for (let i = tail.length - END_LEN; i >= 0; i--) {
    if (tailView.getUint32(i, true) === END_SIG) {
      end = tailStart + i;
      break;
    }
  }
  if (end < 0) throw corrupted("can't find end of central directory: is this a zip file?");
  const endAt = end - tailStart;
  const count = tailView.getUint16(endAt + 10, true);
  const dirSize = tailView.getUint32(endAt + 12, true);
  const dirOffset = tailView.getUint32(endAt + 16, true);
  if (count === 0xffff || dirSize === 0xffffffff || dirOffset === 0xffffffff) {
    throw corrupted('ZIP64 archives are not supported');
  }
  if (count > limits.maxEntries) throw corrupted(`${count} entries, more than the ${limits.maxEntries} allowed`);
  if (dirOffset + dirSize > end) throw endOfData('central directory lies outside the file');

  // the directory's records, read up to the end record (a record may run past the declared size)
  const dir = source.read(dirOffset, end);
  const dirView = viewOf(dir);
  const dirEnd = end - dirOffset;
  const records: CentralRecord[] = [];
  const byName = new Map<string, CentralRecord>();
  let at = 0;
  for (let n = 0; n < count; n++) {
    if (at + CENTRAL_LEN > dirEnd) throw endOfData('central directory cut short');
    if (dirView.getUint32(at, true) !== CENTRAL_SIG) throw corrupted('invalid central directory record');
    const flags = dirView.getUint16(at + 8, true);
    const nameLen = dirView.getUint16(at + 28, true);
    const extraLen = dirView.getUint16(at + 30, true);
    const commentLen = dirView.getUint16(at + 32, true);
    if (at + CENTRAL_LEN + nameLen > dirEnd) throw endOfData('entry name cut short');
    const rawName = dir.subarray(at + CENTRAL_LEN, at + CENTRAL_LEN + nameLen);
    const name = (flags & 0x800 ? utf8 : latin1).decode(rawName);
    if (unsafeName(name)) throw corrupted(`unsafe entry name ${JSON.stringify(name)}`);
    const record: CentralRecord = {
      name,
      flags,
      method: dirView.getUint16(at + 10, true),
      compressedSize: dirView.getUint32(at + 20, true),
      size: dirView.getUint32(at + 24, true),
      localOffset: dirView.getUint32(at + 42, true),
    };
    records.push(record);
    if (!byName.has(name)) byName.set(name, record);
    at += CENTRAL_LEN + nameLen + extraLen + commentLen;
  }

  let inflated = 0;
  const readLater = (name: string): { size: number; bytes: () => Uint8Array } | null => {
    const r = byName.get(name);
    if (r === undefined) return null;
    const lo = r.localOffset;
    if (lo + LOCAL_LEN > len) throw endOfData(`local header of ${name}`);
    const local = viewOf(source.read(lo, lo + LOCAL_LEN));
    if (local.getUint32(0, true) !== LOCAL_SIG) throw corrupted(`no local header for ${name}`);
    const start = lo + LOCAL_LEN + local.getUint16(26, true) + local.getUint16(28, true);
    if (start + r.compressedSize > len) throw endOfData(`data of ${name}`);
    if (r.flags & 1) throw new ZipError(`encrypted entry ${name} is not supported`);
    const raw = (): Uint8Array => source.read(start, start + r.compressedSize);
    if (r.method === 0) {
      if (r.compressedSize !== r.size) throw corrupted(`stored entry ${name} has two different sizes`);
      return { size: r.size, bytes: raw };
    }
    if (r.method !== 8) throw new ZipError(`compression method ${r.method} of ${name} is not supported`);
    if (r.size > limits.maxEntryBytes) {
      throw corrupted(`${name} declares ${r.size} bytes, more than the ${limits.maxEntryBytes} allowed`);
    }
    if (inflated + r.size > limits.maxInflatedBytes) {
      throw corrupted(`the entries inflate to more than ${limits.maxInflatedBytes} bytes`);
    }
    // a deflated entry is inflated at once, so that its damage shows now
    const out = inflateBounded(raw(), r.size, name);
    inflated += out.length;
    return { size: out.length, bytes: () => out };
  };
  const read = (name: string): Uint8Array | null => readLater(name)?.bytes() ?? null;

  return { names: records.map((r) => r.name), read, readLater };
}

/**
 * Input bytes handed to the decoder at a time: one step then produces at most
 * about 4 MB, so a bomb is stopped early, and the decoder (slow with very
 * large outputs per step) stays fast.
 */
const INFLATE_STEP = 4 * 1024;

/** Inflates `raw` into exactly `size` bytes; more or less output is a damaged entry. */
function inflateBounded(raw: Uint8Array, size: number, name: string): Uint8Array {
  const out = new Uint8Array(size);
  let filled = 0;
  let done = false;
  const inflater = new Inflate((chunk, final) => {
    if (filled + chunk.length > size) throw corrupted(`${name} inflates past its declared size`);
    out.set(chunk, filled);
    filled += chunk.length;
    if (final) done = true;
  });
  try {
    for (let i = 0; i < raw.length; i += INFLATE_STEP) {
      inflater.push(raw.subarray(i, i + INFLATE_STEP), i + INFLATE_STEP >= raw.length);
      if (done) break;
    }
    if (raw.length === 0) inflater.push(raw, true);
  } catch (err) {
    if (err instanceof ZipError) throw err;
    throw corrupted(`${name}: ${err instanceof Error ? err.message : String(err)}`);
  }
  if (!done || filled !== size) throw corrupted(`${name} holds ${filled} bytes, not the ${size} declared`);
  return out;
}
