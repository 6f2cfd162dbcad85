import { describe, expect, test, vi } from 'vitest';
import { keepPicture, keptPicture } from './keptPicture';
import type { ProjectPage } from './types';

const BYTES = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 1, 2, 3]);
const TEXT = `data:image/png;base64,${Buffer.from(BYTES).toString('base64')}`;

function pageOf(): ProjectPage {
  return {
    id: 'p',
    name: 'P',
    imageData: 'assets/page_0.png',
    calibration: null,
    shapes: [],
    width: 10,
    height: 5,
    savedCanvasWidth: 800,
  };
}

function kept() {
  const page = pageOf();
  const encode = vi.fn((b: Uint8Array) => Buffer.from(b).toString('base64'));
  keepPicture(page, 'image/png', BYTES, encode);
  return { page, encode };
}

describe('a page picture kept as its bytes', () => {
  test('reads as its data URL, made once on the first read, in its place among the members', () => {
    const { page, encode } = kept();
    expect(encode).not.toHaveBeenCalled();
    expect(keptPicture(page)).toMatchObject({ bytes: BYTES, mediaType: 'image/png' });
    expect(page.imageData).toBe(TEXT);
    expect(page.imageData).toBe(TEXT);
    expect(encode).toHaveBeenCalledTimes(1);
    expect(Object.keys(page)).toEqual(Object.keys(pageOf()));
    expect(JSON.stringify(page)).toBe(JSON.stringify({ ...pageOf(), imageData: TEXT }));
    // reading the text keeps the bytes
    expect(keptPicture(page)?.bytes).toBe(BYTES);
  });

  test.each<[string, (page: ProjectPage) => void, string | null | undefined]>([
    ['another picture assigned', (p) => (p.imageData = 'data:image/png;base64,AAAA'), 'data:image/png;base64,AAAA'],
    ['the same text assigned again', (p) => (p.imageData = TEXT), TEXT],
    ['the picture removed', (p) => (p.imageData = null), null],
    ['the member deleted', (p) => delete (p as Partial<ProjectPage>).imageData, undefined],
    [
      'the member redefined',
      (p) => Object.defineProperty(p, 'imageData', { value: 'x', writable: true, enumerable: true }),
      'x',
    ],
  ])('%s: the page lets go of the bytes and holds the new value', (_, change, after) => {
    const { page } = kept();
    change(page);
    expect(keptPicture(page)).toBeNull();
    expect(page.imageData).toBe(after);
    if (after !== undefined) expect(Object.keys(page)).toEqual(Object.keys(pageOf()));
  });

  test.each<[string, (page: ProjectPage) => ProjectPage]>([
    ['a spread copy', (p) => ({ ...p })],
    ['a structured clone', (p) => structuredClone(p)],
    ['a JSON copy', (p) => JSON.parse(JSON.stringify(p)) as ProjectPage],
  ])('%s carries the text and keeps no bytes; the original still does', (_, copy) => {
    const { page } = kept();
    const other = copy(page);
    expect(other.imageData).toBe(TEXT);
    expect(keptPicture(other)).toBeNull();
    expect(keptPicture(page)?.bytes).toBe(BYTES);
  });

  test('a page never kept has no bytes', () => {
    expect(keptPicture(pageOf())).toBeNull();
  });
});
