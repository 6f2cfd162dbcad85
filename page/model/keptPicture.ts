// Page pictures kept as the bytes they were read from.
//
// A project file holds each page picture as its file bytes, while a page's
// `imageData` is the picture as data-URL text, a third larger and a copy of
// its own. An opened page therefore keeps the bytes and makes the text only
// when something first reads `imageData`: the canvas draws the picture from the
// bytes and the archive writer stores them as they are, so opening and saving
// a project never turns its pictures into text and back. To every reader the
// page looks as if it held the text all along (same value, same place among
// its members); assigning `imageData` stores the new value and lets go of the
// bytes. A copy of the page (spread, JSON, structured clone) carries the text.
import type { ProjectPage } from './types';

/**
 * A page picture as bytes, never written to: the page's `imageData` is the
 * base64 data URL of `bytes` with `mediaType`. `crc` is left to whoever first
 * works out the bytes' checksum.
 */
export interface KeptPicture {
  readonly bytes: Uint8Array;
  readonly mediaType: string;
  crc?: number;
}

interface Entry extends KeptPicture {
  /** the accessor that stands for the text, so a redefined or deleted member is noticed */
  readonly get: () => string;
}

const kept = new WeakMap<object, Entry>();

/**
 * Makes `bytes` the picture of `page`: its `imageData` reads as the data URL
 * "data:" + `mediaType` + ";base64," + `toBase64(bytes)`, made on the first
 * read. The caller hands the bytes over for good: nothing may write to them
 * afterwards. `bytes` may also be the function that gives them, called once,
 * when something first needs them (a picture left in the file until drawn).
 */
export function keepPicture(
  page: ProjectPage,
  mediaType: string,
  bytes: Uint8Array | (() => Uint8Array),
  toBase64: (bytes: Uint8Array) => string,
): void {
  let held: Uint8Array | null = bytes instanceof Uint8Array ? bytes : null;
  let fetch: (() => Uint8Array) | null = bytes instanceof Uint8Array ? null : bytes;
  const picture = (): Uint8Array => {
    if (held === null) {
      held = fetch!();
      fetch = null;
    }
    return held;
  };
  let text: string | null = null;
  const get = (): string => (text ??= `data:${mediaType};base64,${toBase64(picture())}`);
  kept.set(page, {
    get bytes() {
      return picture();
    },
    mediaType,
    get,
  });
  Object.defineProperty(page, 'imageData', {
    configurable: true,
    enumerable: true,
    get,
    set(value: string | null) {
      kept.delete(page);
      Object.defineProperty(page, 'imageData', { value, writable: true, enumerable: true, configurable: true });
    },
  });
}

/** The bytes that `page`'s `imageData` still stands for, or null (no such bytes, or the member was changed). */
export function keptPicture(page: ProjectPage): KeptPicture | null {
  const entry = kept.get(page);
  if (entry === undefined) return null;
  if (Object.getOwnPropertyDescriptor(page, 'imageData')?.get !== entry.get) {
    kept.delete(page);
    return null;
  }
  return entry;
}
