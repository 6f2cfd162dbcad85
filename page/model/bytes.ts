// Bytes joined, and a file's bytes read a range at a time: what the archive
// reader, the ZIP code and the host's transport pass between them.

/** The parts one after the other in one new array. */
export function concatBytes(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, part) => n + part.length, 0));
  let at = 0;
  for (const part of parts) {
    out.set(part, at);
    at += part.length;
  }
  return out;
}

/**
 * A file's bytes read a range at a time: a file the host handed over whole
 * but that is only read where needed, or bytes already in memory.
 */
export interface ByteSource {
  readonly size: number;
  /** The bytes from `start` up to `end` (0 <= start <= end <= size); the caller never writes to them. */
  read(start: number, end: number): Uint8Array;
  /** Lets go of the file early; reads afterwards fail. Optional: otherwise it goes with the last reference. */
  close?(): void;
}

/** A source as it is; bytes in memory as a source of their own (`bytesSource`). */
export function asByteSource(input: Uint8Array | ByteSource): ByteSource {
  return input instanceof Uint8Array ? bytesSource(input) : input;
}

/** Bytes in memory as a source: every read is a view into them, no copy. */
export function bytesSource(bytes: Uint8Array): ByteSource {
  return {
    size: bytes.length,
    read: (start, end) => bytes.subarray(start, end),
  };
}
