// A picture file's bytes as the page stores them, and its natural size.
import { blobToDataUrl } from './pngEncode';

/**
 * The bytes as a base64 data URL without a declared picture type
 * ("application/octet-stream"): the file keeps its own bytes and format.
 */
export function bytesToDataUrl(bytes: Uint8Array): Promise<string> {
  return blobToDataUrl(new Blob([bytes as Uint8Array<ArrayBuffer>], { type: 'application/octet-stream' }));
}

/**
 * The natural size of the picture in `bytes`; fails when they do not decode as
 * a picture. Decoded from a blob address: a data URL of tens of megabytes
 * takes the engine far longer to parse.
 */
export async function pictureSize(bytes: Uint8Array): Promise<{ width: number; height: number }> {
  const url = URL.createObjectURL(new Blob([bytes as Uint8Array<ArrayBuffer>]));
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    if (!img.naturalWidth || !img.naturalHeight) throw new Error('the picture has no size');
    return { width: img.naturalWidth, height: img.naturalHeight };
  } finally {
    URL.revokeObjectURL(url);
  }
}
