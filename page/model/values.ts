// Small value helpers shared by the canvas and the controller.

/** A deep copy as through JSON text: absent fields dropped, non-finite numbers null. */
export function jsonCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** Rounds halves upwards (towards positive infinity). */
export function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}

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
