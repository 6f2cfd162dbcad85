// The recent-file list of the File menu and the storage it lives in.
import type { RecentFile } from '../model';

export const RECENT_FILES_KEY = 'kestrovane_recent';
/** Most entries the recent-file list holds. */
export const RECENT_FILES_MAX = 5;

/** The part of the browser's storage the list needs; null when storage cannot be reached. */
export type RecentStorage = Pick<Storage, 'getItem' | 'setItem'> | null;

/**
 * The entries of a stored recent-file list that the File menu can show: records
 * with a text path, the first one of each path, at most five. Anything else in
 * storage (an older or damaged value) is left out rather than breaking the menu.
 */
export function recentEntries(list: unknown): RecentFile[] {
  if (!Array.isArray(list)) return [];
  const seen = new Set<string>();
  const kept: RecentFile[] = [];
  for (const entry of list as unknown[]) {
    if (typeof entry !== 'object' || entry === null) continue;
    const path = (entry as { path?: unknown }).path;
    if (typeof path !== 'string' || seen.has(path)) continue;
    seen.add(path);
    kept.push(entry as RecentFile);
  }
  return kept.slice(0, RECENT_FILES_MAX);
}

/** The stored recent-file list; anything unreadable gives an empty list. */
export function readRecentFiles(storage: RecentStorage): RecentFile[] {
  try {
    const text = storage?.getItem(RECENT_FILES_KEY);
    if (!text) return [];
    return recentEntries(JSON.parse(text));
  } catch {
    return [];
  }
}

/** The page's local storage, or null where reading it throws (storage switched off). */
export function safeLocalStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function store(storage: RecentStorage, list: RecentFile[]): void {
  try {
    storage?.setItem(RECENT_FILES_KEY, JSON.stringify(list));
  } catch (err) {
    console.warn('[Recent] Could not store the recent-file list:', err);
  }
}

/**
 * The stored list with `path` first (its older entries removed, exact text),
 * dated `now`, at most five; stored again and returned. `name` is left out
 * when the project has none.
 */
export function addRecentEntry(
  storage: RecentStorage,
  path: string,
  name: string | undefined,
  now: number,
): RecentFile[] {
  const entry = { path, ...(name === undefined ? {} : { name }), date: now } as RecentFile;
  const list = [entry, ...readRecentFiles(storage).filter((e) => e.path !== path)].slice(0, RECENT_FILES_MAX);
  store(storage, list);
  return list;
}

/** `list` without the entries of `path`; the shortened list is stored and returned. */
export function removeRecentEntries(storage: RecentStorage, list: RecentFile[], path: string): RecentFile[] {
  const kept = list.filter((e) => e.path !== path);
  store(storage, kept);
  return kept;
}
