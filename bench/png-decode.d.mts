/** The RGBA pixels of an 8-bit RGB or RGBA, non-interlaced PNG file. */
export function decodePng(file: Uint8Array, name?: string): { width: number; height: number; rgba: Uint8Array };
