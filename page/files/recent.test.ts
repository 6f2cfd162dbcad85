import { describe, expect, test, vi } from 'vitest';
import { RECENT_FILES_KEY, readRecentFiles, recentEntries, safeLocalStorage } from './recent';

const entry = (n: number) => ({ path: `/p/${n}.kestrovane`, name: `P${n}`, date: n });

describe('the stored recent-file list', () => {
  const cases: [string, (() => string | null) | null, ReturnType<typeof entry>[]][] = [
    ['no storage', null, []],
    ['nothing stored', () => null, []],
    ['not JSON', () => '{', []],
    ['a list', () => JSON.stringify([entry(1), entry(2)]), [entry(1), entry(2)]],
    [
      'a throwing storage',
      () => {
        throw new Error('denied');
      },
      [],
    ],
  ];
  test.each(cases)('%s', (_, getItem, expected) => {
    const storage = getItem === null ? null : { getItem: vi.fn(getItem), setItem() {} };
    expect(readRecentFiles(storage)).toEqual(expected);
    if (storage && expected.length) expect(storage.getItem).toHaveBeenCalledWith(RECENT_FILES_KEY);
  });

  test('keeps the first entry of each path, at most five, and nothing that has no text path', () => {
    const list = [entry(1), { path: 3 }, 'x', entry(1), entry(2), entry(3), entry(4), entry(5), entry(6)];
    expect(recentEntries(list)).toEqual([1, 2, 3, 4, 5].map(entry));
    expect(recentEntries({ path: '/a' })).toEqual([]);
  });
});

describe('the page storage', () => {
  test('a storage that cannot be reached gives null', () => {
    Object.defineProperty(globalThis, 'localStorage', {
      configurable: true,
      get() {
        throw new Error('SecurityError');
      },
    });
    expect(safeLocalStorage()).toBeNull();
    delete (globalThis as { localStorage?: unknown }).localStorage;
    expect(safeLocalStorage()).toBeNull();
  });
});
