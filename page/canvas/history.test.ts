import { describe, expect, test } from 'vitest';
import { jsonCopy, type Shape } from '../model';
import { History, MAX_HISTORY } from './history';

const step = (n: number) => [{ id: `s${n}` } as unknown as Shape];

function historyOf(steps: number): History {
  const h = new History();
  h.push([], true);
  for (let i = 1; i < steps; i++) h.push(step(i));
  return h;
}

describe('History', () => {
  test('thirty-one steps keep the newest thirty: 29 undos, then none', () => {
    const h = historyOf(MAX_HISTORY + 1);
    expect(h.snapshots).toHaveLength(30);
    let undos = 0;
    while (h.undo()) undos += 1;
    expect(undos).toBe(29);
    expect(h.snapshots[0]).toEqual(step(1));
  });

  test('a trim moves the saved step down with its snapshot', () => {
    const h = historyOf(MAX_HISTORY);
    h.markSaved();
    h.push(step(99));
    expect(h.isAtSaved()).toBe(false);
    h.undo();
    expect(h.isAtSaved()).toBe(true);
    h.redo();
    expect(h.isAtSaved()).toBe(false);
  });

  test('the saved snapshot trimmed away is forgotten', () => {
    const h = historyOf(MAX_HISTORY); // saved at index 0
    h.push(step(99));
    expect(h.savedIndex).toBe(-1);
    while (h.undo()) expect(h.isAtSaved()).toBe(false);
  });

  test('a new step after undos drops the redo branch and forgets a saved step in it', () => {
    const h = historyOf(5);
    h.markSaved();
    h.undo();
    h.undo();
    h.push(step(50));
    expect(h.redo()).toBeNull();
    expect(h.isAtSaved()).toBe(false);
    while (h.undo()) expect(h.isAtSaved()).toBe(false);
    while (h.redo()) expect(h.isAtSaved()).toBe(false);
  });

  test('snapshots are deep copies as through JSON; undo hands out fresh copies', () => {
    const h = new History();
    const live = [{ id: 'a', measurement: Infinity, label: undefined, start: { x: 1, y: 2 } }] as unknown as Shape[];
    h.push(live, true);
    (live[0] as unknown as { start: { x: number } }).start.x = 50;
    expect(h.snapshots[0]).toEqual([{ id: 'a', measurement: null, start: { x: 1, y: 2 } }]);
    h.push([]);
    const back = h.undo()!;
    back.push(step(3)[0]!);
    expect(h.snapshots[0]).toHaveLength(1);
    expect(jsonCopy({ a: NaN })).toEqual({ a: null });
  });

  test('undo at the first step and redo at the newest answer null and change nothing', () => {
    const h = historyOf(1);
    expect(h.undo()).toBeNull();
    expect(h.redo()).toBeNull();
    expect(h.index).toBe(0);
    expect(h.isAtSaved()).toBe(true);
  });
});
