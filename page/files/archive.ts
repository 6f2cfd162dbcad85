// The project archive: building it from a Project, and the two readers (the
// full one of Open and the lighter one of Open Recent), as pure functions over
// records and bytes. The flows around them live in fileOps.ts.
import {
  generateId,
  asByteSource,
  keepPicture,
  keptPicture,
  type ByteSource,
  type Calibration,
  type KeptPicture,
  type Project,
  type ProjectPage,
  type Shape,
} from '../model';
import { blankPage } from '../model/project';
import { bytesToBase64 } from './base64';
import { measured, now as stepStart } from './timing';
import { crc32, openZip, zipStoredParts, type ZipEntry, type ZipLimits, type ZipReader } from './zip';

export const PROJECT_ENTRY = 'project.json';
export const AUTOSAVE_ENTRY = 'autosave.json';
export const ASSETS_FOLDER = 'assets/';
export const MAX_OPEN_BYTES = 100 * 1024 * 1024;
/** Deepest nesting of arrays and objects a project text may have; a project needs about seven. */
export const MAX_JSON_DEPTH = 100;
/** Digits (integer part plus exponent) from which a JSON number may exceed the largest double, about 1.8 × 10^308. */
const OVERFLOW_DIGITS = 300;

/** Every picture read back from an entry is a PNG data URL, whatever its bytes hold. */
const RESTORED_MEDIA_TYPE = 'image/png';

export type ArchiveForm = 'indented' | 'autosave';

/** Entry name of the picture of the page at `index`. */
export function pictureEntryName(index: number): string {
  return `${ASSETS_FOLDER}page_${index}.png`;
}

function isImageDataUrl(value: unknown): value is string {
  return typeof value === 'string' && value.startsWith('data:image');
}

const textEncoder = new TextEncoder();

/** A shallow copy of `page` with `imageData` replaced, members in their order (its own value is never read). */
function withImageData(page: ProjectPage, imageData: string): ProjectPage {
  const copy: Record<string, unknown> = {};
  for (const key of Object.keys(page)) copy[key] = key === 'imageData' ? imageData : page[key as keyof ProjectPage];
  return copy as unknown as ProjectPage;
}

/**
 * The archive's bytes, as parts to be written one after the other (pictures
 * kept as bytes are parts of their own, not copied): the page pictures as entries of their own, then
 * "project.json", and for the autosave "autosave.json". The live project is
 * not changed. A picture whose payload is not base64 makes this fail with the
 * decoder's error. A picture still kept as the bytes it was read from is
 * stored from them, without its text.
 */
export function buildArchive(project: Project, form: ArchiveForm, now: () => number = Date.now): Uint8Array[] {
  const start = stepStart();
  const entries: ZipEntry[] = [];
  // The JSON form of the project with each stored picture replaced by its entry name.
  const pages = project.pages.map((page, i) => {
    const kept = keptPicture(page);
    // a kept picture's text is "data:" + its media type + ...: read the type, not the text
    if (kept === null ? !isImageDataUrl(page.imageData) : !kept.mediaType.startsWith('image')) return page;
    if (entries.length === 0) entries.push({ name: ASSETS_FOLDER });
    const name = pictureEntryName(i);
    if (kept !== null) {
      entries.push({ name, data: kept.bytes, checksum: kept });
    } else {
      const url = page.imageData as string;
      entries.push({ name, base64: url.slice(url.indexOf(',') + 1) });
    }
    return withImageData(page, name);
  });
  const stored = { ...project, pages };
  const text = form === 'indented' ? JSON.stringify(stored, null, 2) : JSON.stringify(stored);
  entries.push({ name: PROJECT_ENTRY, data: textEncoder.encode(text) });
  if (form === 'autosave') {
    const note = JSON.stringify({ timestamp: now(), note: 'Auto-saved' });
    entries.push({ name: AUTOSAVE_ENTRY, data: textEncoder.encode(note) });
  }
  measured('save:json', start);
  return zipStoredParts(entries, now);
}

/** Bytes of a picture checksummed in one task of `checksumKeptPictures`. */
export const CHECKSUM_PIECE = 1 << 20;

/**
 * Works out, a piece at a time in tasks of their own, the CRC-32 of every
 * picture that `project` keeps as the bytes it was read from, and keeps it
 * with them, so that a save takes it instead of reading the bytes again. A
 * picture whose page has let go of it by its turn is skipped. `later` runs a
 * task after the ones waiting (default: a zero timeout).
 */
export function checksumKeptPictures(
  project: Project,
  later: (task: () => void) => void = (task) => setTimeout(task, 0),
): void {
  const pages = [...project.pages];
  let page = 0;
  let picture: KeptPicture | null = null;
  let done = 0;
  let crc = 0;
  const step = (): void => {
    // on to the next picture still without a checksum; a page that changed its picture starts again
    for (;;) {
      if (page >= pages.length) return;
      const kept = keptPicture(pages[page]);
      if (kept !== null && kept.crc === undefined) {
        if (kept !== picture) [picture, done, crc] = [kept, 0, 0];
        break;
      }
      page++;
    }
    const bytes = picture!.bytes;
    const end = Math.min(bytes.length, done + CHECKSUM_PIECE);
    crc = crc32(bytes.subarray(done, end), crc);
    done = end;
    if (done === bytes.length) picture!.crc = crc;
    later(step);
  };
  later(step);
}

// ---- reading ----

export type OpenResult = { ok: true; project: Project; missingImages: number } | { ok: false; message: string };
export type RecentResult = { ok: true; project: Project } | { ok: false; message: string };

function messageOf(err: unknown): string {
  return err instanceof Error ? err.message : typeof err === 'string' ? err : '';
}

/**
 * The toast of a failure while opening a project (the host's read included):
 * a damaged archive, or the failure's own text.
 */
export function openFailureMessage(err: unknown): string {
  const text = messageOf(err);
  if (text.includes('Corrupted zip') || text.includes('End of data')) return '❌ Corrupted project file';
  return `❌ Error: ${text || 'Unknown error'}`;
}

/**
 * Walks a JSON text once. Fails when it nests arrays and objects deeper than
 * `limit`, so a hostile text cannot exhaust the stack of whatever walks the
 * parsed value. Gives whether a number in it may be too large for a double
 * (one of 10^300 or more by its digits and exponent), which the JSON reader
 * would read as Infinity. Strings are skipped whole; the text is assumed to be
 * checked by JSON.parse.
 */
function scanJson(text: string, limit: number): { mayOverflow: boolean } {
  let depth = 0;
  let mayOverflow = false;
  // digits of the integer part of the number being read, and whether its fraction has begun
  let intDigits = 0;
  let fraction = false;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    if (c >= 0x30 && c <= 0x39) {
      if (!fraction && ++intDigits >= OVERFLOW_DIGITS) mayOverflow = true;
      continue;
    }
    if (c === 0x2e && intDigits > 0) {
      fraction = true;
      continue;
    }
    if ((c === 0x65 || c === 0x45) && intDigits > 0) {
      // the exponent: its sign, then its digits
      let j = i + 1;
      const sign = text.charCodeAt(j);
      if (sign === 0x2b || sign === 0x2d) j++;
      let exponent = 0;
      for (let d = text.charCodeAt(j); d >= 0x30 && d <= 0x39; d = text.charCodeAt(++j)) {
        exponent = Math.min(exponent * 10 + (d - 0x30), 1e6);
      }
      if (sign !== 0x2d && intDigits + exponent >= OVERFLOW_DIGITS) mayOverflow = true;
      i = j - 1;
      intDigits = 0;
      fraction = false;
      continue;
    }
    intDigits = 0;
    fraction = false;
    if (c === 0x22) {
      // to the closing quotation mark: one not preceded by an odd run of backslashes
      for (;;) {
        const q = text.indexOf('"', i + 1);
        if (q < 0) return { mayOverflow };
        let slashes = 0;
        while (text.charCodeAt(q - 1 - slashes) === 0x5c) slashes++;
        i = q;
        if (slashes % 2 === 0) break;
      }
    } else if (c === 0x5b || c === 0x7b) {
      if (++depth > limit) throw new SyntaxError(`JSON nested deeper than ${limit} levels`);
    } else if (c === 0x5d || c === 0x7d) {
      depth--;
    }
  }
  return { mayOverflow };
}

/** Fails when the JSON text nests arrays and objects deeper than `limit` (see scanJson). */
export function checkJsonDepth(text: string, limit = MAX_JSON_DEPTH): void {
  scanJson(text, limit);
}

/** A number beyond the largest double, which the JSON reader gives as Infinity, read as the invalid value null. */
const overflowAsNull = (_key: string, value: unknown): unknown =>
  value === Infinity || value === -Infinity ? null : value;

/**
 * The parsed project text. A number too large for a double is read as null,
 * as a value that is not a finite number is written, so every repair treats
 * it as the missing or invalid value it is before anything uses it.
 */
function parseProjectText(text: string): unknown {
  const { mayOverflow } = scanJson(text, MAX_JSON_DEPTH);
  // the reviver costs a second walk over the value, so only where a number may need it
  return JSON.parse(text, mayOverflow ? overflowAsNull : undefined) as unknown;
}

function isEmpty(value: unknown): boolean {
  return value === null || value === undefined || value === false || value === 0 || value === '' || Number.isNaN(value);
}

/**
 * A stored calibration the canvas can measure with: a scale factor that is not
 * a finite number above 0 is worked out again from the two distances, and
 * without usable distances the page counts as uncalibrated.
 */
function usableCalibration(cal: Calibration | null): Calibration | null {
  if (cal === null || typeof cal !== 'object') return cal;
  const valid = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n > 0;
  if (valid(cal.scaleFactor)) return cal;
  const factor = cal.pixelDistance / cal.realDistance;
  if (valid(cal.pixelDistance) && valid(cal.realDistance) && valid(factor)) return { ...cal, scaleFactor: factor };
  return null;
}

/**
 * Shapes of one page that the layers and the canvas can show: entries that are
 * not records at all (null, numbers, texts, lists) are dropped, as is a shape
 * list that is not a list, since every panel reads fields of each entry; and a
 * repeated id gets a fresh one, so the layers and the canvas can tell them apart.
 */
function usableShapes(shapes: unknown): Shape[] {
  if (!Array.isArray(shapes)) return [];
  const seen = new Set<unknown>();
  const records = shapes.filter(
    (shape): shape is Shape => shape !== null && typeof shape === 'object' && !Array.isArray(shape),
  );
  return records.map((shape) => {
    if (!seen.has(shape.id)) {
      seen.add(shape.id);
      return shape;
    }
    let id = generateId();
    while (seen.has(id)) id = generateId();
    seen.add(id);
    return { ...shape, id };
  });
}

/** The repairs both readers make to a page at position n (from 1), its picture aside. */
function repairPage(page: unknown, n: number): ProjectPage {
  if (page === null || typeof page !== 'object' || Array.isArray(page)) {
    throw new TypeError(`page ${n} is not an object`);
  }
  const p = page as ProjectPage;
  if (isEmpty(p.id)) p.id = `page-${n}`;
  if (isEmpty(p.name)) p.name = `Page ${n}`;
  p.shapes = usableShapes(p.shapes);
  if (p.calibration !== undefined) p.calibration = usableCalibration(p.calibration);
  return p;
}

function pictureEntry(page: ProjectPage): string | null {
  return typeof page.imageData === 'string' && page.imageData.startsWith(ASSETS_FOLDER) ? page.imageData : null;
}

/**
 * Gives `page` the picture of entry `name`, kept as its bytes (a PNG data URL
 * to every reader) and read from the archive when first needed; false, with
 * `imageData` null, for a missing or empty entry. `reads` counts the pictures
 * still to be read.
 */
function restorePicture(page: ProjectPage, zip: ZipReader, name: string, reads: PendingReads): boolean {
  const start = stepStart();
  const entry = zip.readLater(name);
  if (entry === null || entry.size === 0) {
    page.imageData = null;
    return false;
  }
  keepPicture(page, RESTORED_MEDIA_TYPE, reads.later(entry.bytes), bytesToBase64);
  measured('open:pictures', start);
  return true;
}

/**
 * The reads of one opened file still to come: the file is let go of once the
 * last picture has been read from it, or at once when none is left to read.
 */
class PendingReads {
  private waiting = 0;
  private settled = false;
  constructor(private readonly source: ByteSource) {}

  later(readBytes: () => Uint8Array): () => Uint8Array {
    this.waiting++;
    let read = false;
    return () => {
      const bytes = readBytes();
      if (!read) {
        read = true;
        this.waiting--;
        this.release();
      }
      return bytes;
    };
  }

  /**
   * No more reads will be added: lets go of the file if none is waiting, or
   * at once when the reading `failed` (its pictures are never asked for).
   */
  settle(failed: boolean): void {
    this.settled = true;
    if (failed) this.source.close?.();
    else this.release();
  }

  private release(): void {
    if (this.settled && this.waiting === 0) this.source.close?.();
  }
}

const utf8 = new TextDecoder('utf-8');

/**
 * Runs a reader over `input` with the count of its pictures still to be read,
 * and lets go of the file when the reading failed or once nothing waits.
 */
function readingFile<R extends { ok: boolean }>(
  input: Uint8Array | ByteSource,
  read: (source: ByteSource, reads: PendingReads) => R,
): R {
  const source = asByteSource(input);
  const reads = new PendingReads(source);
  let result: R | undefined;
  try {
    return (result = read(source, reads));
  } finally {
    reads.settle(result?.ok !== true);
  }
}

/**
 * The reader of Open: every check, repair and message in order. Never throws.
 * The pictures are read from `input` when first needed.
 */
export function readForOpen(input: Uint8Array | ByteSource, limits?: ZipLimits): OpenResult {
  return readingFile(input, (source, reads) => readOpen(source, reads, limits));
}

function readOpen(source: ByteSource, reads: PendingReads, limits?: ZipLimits): OpenResult {
  if (source.size > MAX_OPEN_BYTES) return { ok: false, message: '❌ File too large (max 100MB)' };
  if (source.size === 0) return { ok: false, message: '❌ File is empty' };
  const start = stepStart();
  let zip: ZipReader;
  try {
    zip = openZip(source, limits);
  } catch {
    return { ok: false, message: '❌ Cannot read project file (not a valid zip archive)' };
  }
  try {
    const entry = zip.read(PROJECT_ENTRY);
    const text = entry === null ? '' : utf8.decode(entry);
    if (text === '') return { ok: false, message: '❌ Missing project.json in archive' };
    let value: unknown;
    try {
      value = parseProjectText(text);
    } catch {
      return { ok: false, message: '❌ Corrupted project data (invalid JSON)' };
    }
    if (isEmpty(value)) return { ok: false, message: '❌ Invalid project structure' };
    const project = value as Project;
    if (!Array.isArray(project.pages) || project.pages.length === 0) project.pages = [blankPage('page-1', 'Page 1')];
    if (isEmpty(project.settings)) {
      project.settings = { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true };
    }
    measured('open:zip+json', start);
    let missingImages = 0;
    project.pages.forEach((raw, i) => {
      const page = (project.pages[i] = repairPage(raw, i + 1));
      const name = pictureEntry(page);
      if (name === null) return;
      let restored = false;
      try {
        restored = restorePicture(page, zip, name, reads);
      } catch (err) {
        console.warn(`Failed to load image for page ${i + 1}:`, err);
        page.imageData = null;
      }
      if (!restored) missingImages++;
    });
    return { ok: true, project, missingImages };
  } catch (err) {
    console.error('Error loading project:', err);
    return { ok: false, message: openFailureMessage(err) };
  }
}

/** The reader of Open Recent; its failure message follows "❌ Could not open: ". Never throws. */
export function readForOpenRecent(input: Uint8Array | ByteSource, limits?: ZipLimits): RecentResult {
  return readingFile(input, (source, reads) => readRecent(source, reads, limits));
}

function readRecent(source: ByteSource, reads: PendingReads, limits?: ZipLimits): RecentResult {
  try {
    const zip = openZip(source, limits);
    const entry = zip.read(PROJECT_ENTRY);
    const text = entry === null ? '' : utf8.decode(entry);
    if (text === '') return { ok: false, message: 'Missing project.json' };
    const value = parseProjectText(text) as Project | null;
    if (value === null || typeof value !== 'object' || value.pages === undefined || value.pages === null) {
      return { ok: false, message: 'Invalid project' };
    }
    if (!Array.isArray(value.pages)) return { ok: false, message: 'The project has no list of pages' };
    if (value.pages.length === 0) return { ok: false, message: 'Invalid project' };
    const project = value;
    project.pages = project.pages.map((raw, i) => repairPage(raw, i + 1));
    for (const page of project.pages) {
      const name = pictureEntry(page);
      if (name !== null) restorePicture(page, zip, name, reads);
    }
    return { ok: true, project };
  } catch (err) {
    return { ok: false, message: messageOf(err) || 'Unknown error' };
  }
}
