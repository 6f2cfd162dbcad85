// Named steps of opening and saving, left as User Timing entries so that a
// benchmark in the real window can read where the time of a file operation
// went (bench/files-save-open.py prints them). Nothing in the program reads them.

/** The moment a step begins, to hand to `measured`. */
export const now = (): number => performance.now();

/** Records the step `name` from `start` to now; steps of one name add up. */
export function measured(name: string, start: number): void {
  performance.measure(name, { start, end: performance.now() });
}

/** Records the moment `name` of an operation. */
export function marked(name: string): void {
  performance.mark(name);
}
