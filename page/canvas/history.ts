// The undo history of one page: at most MAX_HISTORY snapshots of the shape list,
// the current step and the saved step (the one that matches the file on disk).
//
// A snapshot holds the JSON text of each record in stacking order, so a stored
// step is a deep copy as through JSON (absent fields dropped, non-finite numbers
// null) that nothing outside can change. A record that did not change since the
// step before shares that step's text instead of holding a copy of its own, so
// thirty steps over thousands of shapes cost little more than one.
import type { Shape } from '../model';

export const MAX_HISTORY = 30;

/** One step: each record's JSON text and id, bottom first, and the scale its records were measured at. */
export interface Snapshot {
  readonly texts: readonly string[];
  readonly ids: readonly string[];
  /** pixels per unit */
  readonly scale: number;
}

export function parseSnapshot(snapshot: Snapshot): Shape[] {
  return snapshot.texts.map((text) => JSON.parse(text) as Shape);
}

export class History {
  #steps: Snapshot[] = [];
  /** -1 when empty */
  index = -1;
  /** -1 when no step is the saved one */
  savedIndex = -1;

  /** Copies of the stored steps, oldest first. */
  get snapshots(): Shape[][] {
    return this.#steps.map(parseSnapshot);
  }

  /** The current step's texts (what the canvas shows after the last step), or null when empty. */
  current(): Snapshot | null {
    return this.#steps[this.index] ?? null;
  }

  /**
   * Appends a copy of `shapes`, measured at `scale` pixels per unit, after the
   * current step, dropping any redo branch.
   */
  push(shapes: readonly Shape[], markSaved = false, scale = 1): void {
    const before = new Map<string, string>();
    for (const text of this.current()?.texts ?? []) before.set(text, text);
    const texts = shapes.map((shape) => {
      const text = JSON.stringify(shape);
      return before.get(text) ?? text;
    });
    const snapshot: Snapshot = { texts, ids: shapes.map((shape) => shape.id), scale };
    // The saved snapshot lies in the redo branch this step discards.
    if (this.savedIndex > this.index) this.savedIndex = -1;
    this.#steps.length = this.index + 1;
    this.#steps.push(snapshot);
    if (this.#steps.length > MAX_HISTORY) {
      this.#steps.shift();
      if (this.savedIndex !== -1) this.savedIndex -= 1;
    }
    this.index = this.#steps.length - 1;
    if (markSaved) this.savedIndex = this.index;
  }

  /** Steps back: the texts of the step left and of the step now current, or null at the oldest. */
  undoStep(): { from: Snapshot; to: Snapshot } | null {
    if (this.index <= 0) return null;
    const from = this.#steps[this.index]!;
    this.index -= 1;
    return { from, to: this.#steps[this.index]! };
  }

  /** Steps forward: the texts of the step left and of the step now current, or null at the newest. */
  redoStep(): { from: Snapshot; to: Snapshot } | null {
    if (this.index >= this.#steps.length - 1) return null;
    const from = this.#steps[this.index]!;
    this.index += 1;
    return { from, to: this.#steps[this.index]! };
  }

  /** A fresh copy of the previous snapshot, or null at the oldest. */
  undo(): Shape[] | null {
    const step = this.undoStep();
    return step ? parseSnapshot(step.to) : null;
  }

  /** A fresh copy of the next snapshot, or null at the newest. */
  redo(): Shape[] | null {
    const step = this.redoStep();
    return step ? parseSnapshot(step.to) : null;
  }

  markSaved(): void {
    this.savedIndex = this.index;
  }

  isAtSaved(): boolean {
    return this.index === this.savedIndex;
  }

  /** The scale factor the current step was measured at (1 when empty). */
  currentScale(): number {
    return this.#steps[this.index]?.scale ?? 1;
  }

  /**
   * Brings every stored step to `scale`: `rescale` gets each record of a step
   * measured at another factor, with the ratio old / new.
   */
  rescaleTo(scale: number, rescale: (shape: Shape, ratio: number) => void): void {
    // one changed text per distinct stored text and factor keeps the sharing between steps
    const changed = new Map<string, string>();
    this.#steps = this.#steps.map((snapshot) => {
      if (snapshot.scale === scale) return snapshot;
      const ratio = snapshot.scale / scale;
      const texts = snapshot.texts.map((text) => {
        const key = `${snapshot.scale}\n${text}`;
        let next = changed.get(key);
        if (next === undefined) {
          const shape = JSON.parse(text) as Shape;
          rescale(shape, ratio);
          next = JSON.stringify(shape);
          changed.set(key, next);
        }
        return next;
      });
      return { ids: snapshot.ids, texts, scale };
    });
  }

  clear(): void {
    this.#steps = [];
    this.index = -1;
    this.savedIndex = -1;
  }
}
