// The undo history of one page: at most MAX_HISTORY snapshots of the shape list,
// the current step and the saved step (the one that matches the file on disk).
import { jsonCopy, type Shape } from '../model';

export const MAX_HISTORY = 30;

export class History {
  snapshots: Shape[][] = [];
  /** -1 when empty */
  index = -1;
  /** -1 when no step is the saved one */
  savedIndex = -1;

  /** Appends a copy of `shapes` after the current step, dropping any redo branch. */
  push(shapes: Shape[], markSaved = false): void {
    // The saved snapshot lies in the redo branch this step discards.
    if (this.savedIndex > this.index) this.savedIndex = -1;
    this.snapshots.length = this.index + 1;
    this.snapshots.push(jsonCopy(shapes));
    if (this.snapshots.length > MAX_HISTORY) {
      this.snapshots.shift();
      if (this.savedIndex !== -1) this.savedIndex -= 1;
    }
    this.index = this.snapshots.length - 1;
    if (markSaved) this.savedIndex = this.index;
  }

  /** A fresh copy of the previous snapshot, or null at the oldest. */
  undo(): Shape[] | null {
    if (this.index <= 0) return null;
    this.index -= 1;
    return jsonCopy(this.snapshots[this.index]!);
  }

  /** A fresh copy of the next snapshot, or null at the newest. */
  redo(): Shape[] | null {
    if (this.index >= this.snapshots.length - 1) return null;
    this.index += 1;
    return jsonCopy(this.snapshots[this.index]!);
  }

  markSaved(): void {
    this.savedIndex = this.index;
  }

  isAtSaved(): boolean {
    return this.index === this.savedIndex;
  }

  /** Runs `change` on every stored record (a rescale reaches the steps to undo and redo). */
  forEachShape(change: (shape: Shape) => void): void {
    for (const snapshot of this.snapshots) for (const shape of snapshot) change(shape);
  }

  clear(): void {
    this.snapshots = [];
    this.index = -1;
    this.savedIndex = -1;
  }
}
