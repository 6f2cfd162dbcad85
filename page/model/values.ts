// Small value helpers shared by the canvas and the controller.

/** A deep copy as through JSON text: absent fields dropped, non-finite numbers null. */
export function jsonCopy<T>(value: T): T {
  return JSON.parse(JSON.stringify(value)) as T;
}

/** Rounds halves upwards (towards positive infinity). */
export function roundHalfUp(n: number): number {
  return Math.floor(n + 0.5);
}
