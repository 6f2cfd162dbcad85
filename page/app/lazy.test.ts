import { describe, expect, test, vi } from 'vitest';
import { lazy, withPart } from './lazy';

describe('a part loaded on first use', () => {
  test('is loaded once, however often and however early it is asked for', async () => {
    const load = vi.fn(async () => ({ value: 7 }));
    const part = lazy(load);
    expect(part.now).toBeNull();
    const [a, b] = await Promise.all([part(), part()]);
    expect(await part()).toBe(a);
    expect(b).toBe(a);
    expect(part.now).toBe(a);
    expect(load).toHaveBeenCalledTimes(1);
  });

  test('a failed load is tried again at the next use', async () => {
    const load = vi
      .fn<() => Promise<{ value: number }>>()
      .mockRejectedValueOnce(new Error('gone'))
      .mockResolvedValue({ value: 1 });
    const part = lazy(load);
    await expect(part()).rejects.toThrow('gone');
    expect(part.now).toBeNull();
    expect(await part()).toEqual({ value: 1 });
    expect(load).toHaveBeenCalledTimes(2);
  });

  test('withPart runs at once when the part is there, else as soon as it arrives', async () => {
    let arrive!: (m: { value: number }) => void;
    const part = lazy(() => new Promise<{ value: number }>((resolve) => (arrive = resolve)));
    const seen: string[] = [];
    withPart(part, (m) => seen.push(`first ${m.value}`));
    seen.push('asked');
    arrive({ value: 3 });
    await part();
    withPart(part, (m) => seen.push(`second ${m.value}`));
    seen.push('asked again');
    expect(seen).toEqual(['asked', 'first 3', 'second 3', 'asked again']);
  });
});
