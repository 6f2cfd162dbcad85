// The undo history of one page: at most MAX_HISTORY snapshots of the shape list,
// the current step and the saved step (the one that matches the file on disk).
//
// A snapshot holds the JSON text of each record in stacking order, so a stored
// step is a deep copy as through JSON (absent fields dropped, non-finite numbers
// null) that nothing outside can change. A record that did not change since the
// step before shares that step's text instead of holding a copy of its own, so
// thirty steps over thousands of shapes cost little more than one.
//
// Below the class: the editor's history steps, taken from the canvas
// (`pushHistory`) and shown on it (`applySnapshot`, `undo`, `redo`).
import type { FabricObject } from 'fabric';
import type { Shape } from '../model';
import { toCurrentScale } from './calibrationPicking';
import { buildDrawings, removeObjects, restackObjects } from './shapeCommands';
import type { CanvasContext } from './context';
import { unhighlightAll } from './selection';
import { shapeOf } from './shapeObjects';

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

/** One history step of the shapes the canvas shows (`shapesChange`), or the saved initial step without an event. */
export function pushHistory(ctx: CanvasContext, markSaved = false): void {
  if (!ctx.canvas) return;
  const shapes = ctx.getAllShapes();
  ctx.history.push(shapes, markSaved, ctx.scale());
  if (!markSaved) ctx.emit('shapesChange', shapes);
}

/**
 * Rebuilds every shape drawing from a snapshot (calibration marks stay, the
 * snap ring goes). A snapshot measured at another scale than the one now in
 * force (the calibration input changed since, as when the background is
 * removed) is first rescaled to it, so that every drawing comes back as it
 * was shown and its values agree with the scale now in force.
 */
export function applySnapshot(ctx: CanvasContext, shapes: Shape[], measuredAt = ctx.scale()): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  toCurrentScale(ctx, shapes, measuredAt);
  removeObjects(
    ctx,
    canvas.getObjects().filter((o) => shapeOf(o) || o === ctx.snap.ring),
  );
  ctx.addShapeObjects(shapes);
  canvas.requestRenderAll();
  ctx.emit('shapesChange', shapes);
}

/**
 * Shows the history step `to` in place of `from`, which the canvas shows now.
 * A drawing whose record text is the same in both steps stays as it is; the
 * others are rebuilt from `to`, and the drawings take the order of `to`. The
 * result is the drawings `applySnapshot` would build, without rebuilding
 * thousands of unchanged ones.
 */
function applyStep(ctx: CanvasContext, step: { from: Snapshot; to: Snapshot }): void {
  const canvas = ctx.canvas;
  if (!canvas) return;
  const shapes = parseSnapshot(step.to);
  const live = ctx.shapeObjects();
  const matches = live.length === step.from.ids.length && live.every((o, i) => shapeOf(o)!.id === step.from.ids[i]);
  if (!matches || step.to.scale !== ctx.scale()) {
    applySnapshot(ctx, shapes, step.to.scale);
    return;
  }
  // drawings free to stay, by the text they show
  const wanted = new Set(step.to.texts);
  const keep = new Map<string, FabricObject[]>();
  live.forEach((o, i) => {
    const text = step.from.texts[i]!;
    if (wanted.has(text)) keep.set(text, [...(keep.get(text) ?? []), o]);
  });
  // what rebuilding would reset: the selection and every highlight
  if (canvas.getActiveObject()) canvas.discardActiveObject();
  unhighlightAll(ctx);
  const kept: (FabricObject | undefined)[] = step.to.texts.map((text) => keep.get(text)?.shift());
  const stays = new Set(kept.filter((o): o is FabricObject => o !== undefined));
  removeObjects(
    ctx,
    canvas.getObjects().filter((o) => (shapeOf(o) && !stays.has(o)) || o === ctx.snap.ring),
  );
  const fresh = buildDrawings(
    ctx,
    shapes.map((shape, j) => (kept[j] ? null : shape)).filter((s): s is Shape => s !== null),
  );
  let next = 0;
  const drawings = kept.map((o) => o ?? fresh[next++]).filter((o): o is FabricObject => o !== null && o !== undefined);
  const added = fresh.filter((o): o is FabricObject => o !== null);
  if (added.length > 0) canvas.add(...added);
  const others = canvas.getObjects().filter((o) => !shapeOf(o));
  restackObjects(canvas, [...others, ...drawings]);
  canvas.requestRenderAll();
  ctx.emit('shapesChange', shapes);
}

/** Shows the step before the current one; false at the oldest. */
export function undo(ctx: CanvasContext): boolean {
  const step = ctx.history.undoStep();
  if (!step) return false;
  applyStep(ctx, step);
  return true;
}

/** Shows the step after the current one; false at the newest. */
export function redo(ctx: CanvasContext): boolean {
  const step = ctx.history.redoStep();
  if (!step) return false;
  applyStep(ctx, step);
  return true;
}
