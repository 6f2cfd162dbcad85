// Base64 between text and bytes, with the engines' native codecs where they
// exist (one pass, no intermediate binary string) and a chunked fallback.

interface NativeBase64 {
  fromBase64?: (text: string) => Uint8Array;
}
interface NativeToBase64 {
  toBase64?: () => string;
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
