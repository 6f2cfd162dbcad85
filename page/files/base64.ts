// Base64 between text and bytes, with the engines' native codecs where they
// exist (one pass, no intermediate binary string) and a chunked fallback.

interface NativeBase64 {
  fromBase64?: (text: string) => Uint8Array;
}
interface NativeToBase64 {
  toBase64?: () => string;
  setFromBase64?: (text: string) => { read: number; written: number };
}

const native = Uint8Array as unknown as NativeBase64;

/** The bytes of base64 text; fails on text that is not base64. */
export function base64ToBytes(text: string): Uint8Array {
  if (typeof native.fromBase64 === 'function') return native.fromBase64(text);
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

/** The bytes of a picture's data URL (the base64 part, decoded). */
export function pictureBytes(dataUrl: string): Uint8Array {
  return base64ToBytes(dataUrl.slice(dataUrl.indexOf(',') + 1));
}

const CHUNK = 0x8000;

/** Base64 text of bytes. */
export function bytesToBase64(bytes: Uint8Array): string {
  const own = bytes as unknown as NativeToBase64;
  if (typeof own.toBase64 === 'function') return own.toBase64();
  let binary = '';
  for (let i = 0; i < bytes.length; i += CHUNK) {
    binary += String.fromCharCode.apply(null, bytes.subarray(i, i + CHUNK) as unknown as number[]);
  }
  return btoa(binary);
}

/**
 * The length of the bytes that base64 text without white space encodes
 * (padded or not); text with white space or other characters encodes fewer.
 */
export function decodedBase64Length(text: string): number {
  const pad = text.endsWith('==') ? 2 : text.endsWith('=') ? 1 : 0;
  return Math.max(0, Math.floor((text.length * 3) / 4) - pad);
}

/**
 * Decodes base64 text straight into `target` with the engine's own in-place
 * decoder: true when it took the whole text and filled `target` exactly. False
 * (target contents then unspecified) without such a decoder, or when the text
 * encodes another length; text that is not base64 fails with the decoder's error.
 */
export function decodeBase64Into(text: string, target: Uint8Array): boolean {
  const own = target as unknown as NativeToBase64;
  if (typeof own.setFromBase64 !== 'function') return false;
  const { read, written } = own.setFromBase64(text);
  return read === text.length && written === target.length;
}
