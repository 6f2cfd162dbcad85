import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { crc32 as zlibCrc32, deflateRawSync } from 'node:zlib';
import { afterAll, describe, expect, test, vi } from 'vitest';
import {
  concatBytes,
  jsonCopy,
  keepPicture,
  keptPicture,
  unitOf,
  type ByteSource,
  type Project,
  type ProjectPage,
  type Shape,
} from '../model';
import { blankPage, defaultProject } from '../model/project';
import {
  CHECKSUM_PIECE,
  MAX_OPEN_BYTES,
  buildArchive,
  checksumKeptPictures,
  checkJsonDepth,
  openFailureMessage,
  readForOpen,
  readForOpenRecent,
} from './archive';
import { autosaveSeconds } from './autosave';
import { openZip, zipStored, type ZipEntry } from './zip';

const dir = mkdtempSync(join(tmpdir(), 'kestrovane-archive-'));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

const enc = new TextEncoder();
const dec = new TextDecoder();
// A 1 x 1 PNG.
const PNG_B64 = 'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==';
const PNG_URL = `data:image/png;base64,${PNG_B64}`;
const IMPORTED_URL = `data:application/octet-stream;base64,${PNG_B64}`;
const NOW = Date.UTC(2026, 0, 2, 3, 4, 6);

function line(id: string, extra: Partial<Shape> = {}): Shape {
  return {
    id,
    type: 'line',
    label: 'L',
    fillColor: 'transparent',
    strokeColor: '#FFB020',
    strokeWidth: 2,
    opacity: 1,
    visible: true,
    locked: false,
    unit: 'm',
    createdAt: 1,
    updatedAt: 2,
    measurement: 10,
    start: { x: 1, y: 2 },
    end: { x: 11.5, y: 2 },
    length: 10,
    ...extra,
  } as Shape;
}

function page(n: number, imageData: string | null, shapes: Shape[] = []): ProjectPage {
  return { ...blankPage(`page-${n}`, `Page ${n}`), imageData, shapes };
}

function project(pages: ProjectPage[]): Project {
  return { ...defaultProject(), pages };
}

function build(p: Project, form: 'indented' | 'autosave' = 'indented'): Uint8Array {
  return concatBytes(buildArchive(p, form, () => NOW));
}

function toDisk(name: string, bytes: Uint8Array): string {
  const path = join(dir, name);
  writeFileSync(path, bytes);
  return path;
}

/** An archive holding project.json with the given text (and further entries). */
function archiveOf(text: string | null, more: ZipEntry[] = []): Uint8Array {
  const entries: ZipEntry[] = [...more];
  if (text !== null) entries.push({ name: 'project.json', data: enc.encode(text) });
  return zipStored(entries);
}

// Blocks that make, encode and check megabytes of bytes (100 MB for the size
// limit) take seconds on a loaded machine, far beyond the default 5 s.
const BIG = { timeout: 120_000 };

describe('building an archive', BIG, () => {
  test('pictures on the first and third page: folder, both pictures by position, then project.json', () => {
    const p = project([page(1, PNG_URL, [line('s1')]), page(2, null), page(3, PNG_URL), page(4, IMPORTED_URL)]);
    const path = toDisk('three.kestrovane', build(p));
    expect(execFileSync('unzip', ['-t', path]).toString()).toContain('No errors detected');
    const listing = execFileSync('zipinfo', ['-1', path]).toString().trim().split('\n');
    expect(listing).toEqual(['assets/', 'assets/page_0.png', 'assets/page_2.png', 'project.json']);
    // the picture bytes are the data URL's payload, unchanged
    expect(new Uint8Array(execFileSync('unzip', ['-p', path, 'assets/page_2.png']))).toEqual(
      new Uint8Array(Buffer.from(PNG_B64, 'base64')),
    );
    // an independent JSON reader sees the entry names and the inline imported picture
    const py =
      "import json,sys,zipfile; d=json.loads(zipfile.ZipFile(sys.argv[1]).read('project.json')); print(json.dumps([pg['imageData'][:30] if pg['imageData'] else None for pg in d['pages']]))";
    expect(JSON.parse(execFileSync('python3', ['-c', py, path]).toString())).toEqual([
      'assets/page_0.png',
      null,
      'assets/page_2.png',
      IMPORTED_URL.slice(0, 30),
    ]);
    // the live project keeps its data URLs
    expect(p.pages[0].imageData).toBe(PNG_URL);
  });

  test('a project without pictures holds project.json alone', () => {
    const path = toDisk('plain.kestrovane', build(project([page(1, null), page(2, IMPORTED_URL)])));
    expect(execFileSync('zipinfo', ['-1', path]).toString().trim()).toBe('project.json');
  });

  test('Save writes project.json indented by two spaces, members in the record’s order, absent members left out', () => {
    const p = project([page(1, null, [line('s1', { showAs: undefined })])]);
    p.pages[0].savedCanvasWidth = 1200;
    const text = execFileSync('unzip', ['-p', toDisk('indented.kestrovane', build(p)), 'project.json']).toString();
    expect(text).toBe(JSON.stringify(p, null, 2));
    expect(text).toContain(
      '\n  "pages": [\n    {\n      "id": "page-1",\n      "name": "Page 1",\n      "imageData": null,',
    );
    expect(text).toContain('"calibration": null,\n      "shapes": [\n        {');
    expect(text).not.toContain('showAs');
    expect(text.charCodeAt(0)).toBe(0x7b); // no byte-order mark
    expect(Object.keys(JSON.parse(text).pages[0])).toEqual([
      'id',
      'name',
      'imageData',
      'calibration',
      'shapes',
      'width',
      'height',
      'savedCanvasWidth',
    ]);
    expect(JSON.stringify({ a: [], b: {} }, null, 2)).toBe('{\n  "a": [],\n  "b": {}\n}');
  });

  test('the autosave is compact and carries its note, timestamp first', () => {
    const path = toDisk('auto.kestrovane', build(project([page(1, PNG_URL)]), 'autosave'));
    expect(execFileSync('zipinfo', ['-1', path]).toString().trim().split('\n')).toEqual([
      'assets/',
      'assets/page_0.png',
      'project.json',
      'autosave.json',
    ]);
    expect(execFileSync('unzip', ['-p', path, 'autosave.json']).toString()).toBe(
      `{"timestamp":${NOW},"note":"Auto-saved"}`,
    );
    const text = execFileSync('unzip', ['-p', path, 'project.json']).toString();
    expect(text).not.toMatch(/\s(?=(?:[^"]*"[^"]*")*[^"]*$)/); // no white space outside strings
  });

  test('numbers in shortest round-trip form, non-finite numbers as null, strings as themselves', () => {
    const s = line('s1', {
      measurement: NaN,
      length: Infinity,
      strokeWidth: 0.1 + 0.2,
      createdAt: 1e21,
      label: 'Hall "A" \\ 北 😀\n',
    });
    const text = dec.decode(openZip(build(project([page(1, null, [s])]))).read('project.json')!);
    expect(text).toContain('"measurement": null');
    expect(text).toContain('"length": null');
    expect(text).toContain('"strokeWidth": 0.30000000000000004');
    expect(text).toContain('"createdAt": 1e+21');
    expect(text).toContain('"width": 1920');
    expect(text).toContain('"label": "Hall \\"A\\" \\\\ 北 😀\\n"');
  });

  test('a version of its own and members unknown to the program are written back unchanged', () => {
    const stored = {
      version: '0.9',
      name: 'Hall',
      extra: { keep: [1, 'two'] },
      pages: [{ ...page(1, null), note: 'x' }],
      settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true, theme: 'dark' },
    };
    const opened = readForOpen(archiveOf(JSON.stringify(stored)));
    expect(opened.ok).toBe(true);
    if (!opened.ok) return;
    const again = JSON.parse(dec.decode(openZip(build(opened.project)).read('project.json')!));
    expect(again).toEqual(stored);
  });

  test('a picture payload that is not base64 makes building fail', () => {
    expect(() => build(project([page(1, 'data:image/png;base64,@@@@')]))).toThrow();
  });
});

describe('reading for Open', BIG, () => {
  const cases: [string, () => Uint8Array, string][] = [
    ['one byte over 100 MB', () => new Uint8Array(MAX_OPEN_BYTES + 1), '❌ File too large (max 100MB)'],
    ['an empty file', () => new Uint8Array(0), '❌ File is empty'],
    ['text that is no archive', () => enc.encode('hello'), '❌ Cannot read project file (not a valid zip archive)'],
    [
      'an archive without project.json',
      () => archiveOf(null, [{ name: 'other.json', data: enc.encode('{}') }]),
      '❌ Missing project.json in archive',
    ],
    ['an empty project.json', () => archiveOf(''), '❌ Missing project.json in archive'],
    ['invalid JSON', () => archiveOf('{"pages": ['), '❌ Corrupted project data (invalid JSON)'],
    [
      'a project nested very deep',
      () => archiveOf(`{"pages":[],"x":${'['.repeat(100_000)}${']'.repeat(100_000)}}`),
      '❌ Corrupted project data (invalid JSON)',
    ],
    ['null', () => archiveOf('null'), '❌ Invalid project structure'],
    ['false', () => archiveOf('false'), '❌ Invalid project structure'],
    ['0', () => archiveOf('0'), '❌ Invalid project structure'],
    ['an empty string', () => archiveOf('""'), '❌ Invalid project structure'],
    ['a page that is not an object', () => archiveOf('{"pages":[null]}'), '❌ Error: page 1 is not an object'],
    [
      'a damaged picture entry data',
      () => {
        const text = JSON.stringify(project([page(1, 'assets/page_0.png')]));
        const b = archiveOf(text, [{ name: 'assets/page_0.png', data: new Uint8Array(10) }]);
        return b.subarray(0, 50); // cut inside the picture: no directory left
      },
      '❌ Cannot read project file (not a valid zip archive)',
    ],
    [
      'a project.json whose data is damaged',
      () => {
        const raw = new Uint8Array(deflateRawSync(enc.encode('{"pages":[]}')));
        const b = zipStored([{ name: 'project.json', data: raw }]);
        new DataView(b.buffer).setUint16(30 + 12 + raw.length + 10, 8, true); // central method: deflated
        new DataView(b.buffer).setUint32(30 + 12 + raw.length + 24, 5000, true); // declared size that the data does not hold
        return b;
      },
      '❌ Corrupted project file',
    ],
  ];
  test.each(cases)('%s', (_, make, message) => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    expect(readForOpen(make())).toEqual({ ok: false, message });
    errors.mockRestore();
  });

  test('a file of exactly 100 MB passes the size check', () => {
    const json = enc.encode('{"pages":[{}]}');
    const head = zipStored([
      { name: 'project.json', data: json },
      { name: 'pad', data: new Uint8Array(0) },
    ]);
    const pad = MAX_OPEN_BYTES - head.length;
    const bytes = zipStored([
      { name: 'project.json', data: json },
      { name: 'pad', data: new Uint8Array(pad) },
    ]);
    expect(bytes.length).toBe(MAX_OPEN_BYTES);
    expect(readForOpen(bytes).ok).toBe(true);
    const over = zipStored([
      { name: 'project.json', data: json },
      { name: 'pad', data: new Uint8Array(pad + 1) },
    ]);
    expect(readForOpen(over)).toEqual({ ok: false, message: '❌ File too large (max 100MB)' });
    expect(readForOpenRecent(over).ok).toBe(true);
  });

  test('an empty object gives one blank page and the default settings, name and version still absent', () => {
    const r = readForOpen(archiveOf('{}'));
    expect(r).toEqual({
      ok: true,
      missingImages: 0,
      project: {
        pages: [blankPage('page-1', 'Page 1')],
        settings: { primaryUnit: 'meters', secondaryUnit: 'feet', autoSave: true },
      },
    });
  });

  test('pages are repaired by position; pictures come back as PNG data URLs; missing ones are counted', () => {
    const stored = {
      name: 'P',
      settings: { primaryUnit: 'ft' },
      pages: [
        { id: 'a', name: 'A', imageData: 'assets/page_0.png', shapes: [] },
        { id: '', name: '', imageData: 'assets/page_1.png', shapes: [] },
        { id: 0, name: null, imageData: 'assets/page_2.png' },
        { id: 'd', name: 'D', imageData: IMPORTED_URL, shapes: [] },
      ],
    };
    const jpeg = new Uint8Array([0xff, 0xd8, 0xff, 0xe0]);
    const r = readForOpen(
      archiveOf(JSON.stringify(stored), [
        { name: 'assets/' },
        { name: 'assets/page_0.png', data: jpeg },
        { name: 'assets/page_2.png', data: new Uint8Array(0) },
      ]),
    );
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.missingImages).toBe(2);
    expect(r.project.settings).toEqual({ primaryUnit: 'ft' });
    expect(r.project.pages.map((p) => [p.id, p.name, p.imageData, p.shapes])).toEqual([
      ['a', 'A', 'data:image/png;base64,/9j/4A==', []],
      ['page-2', 'Page 2', null, []],
      ['page-3', 'Page 3', null, []],
      ['d', 'D', IMPORTED_URL, []],
    ]);
  });

  test('a written project reads back equal, its pictures restored', () => {
    const p = project([page(1, PNG_URL, [line('s1')]), page(2, null), page(3, PNG_URL)]);
    const r = readForOpen(build(p));
    expect(r).toEqual({ ok: true, project: p, missingImages: 0 });
  });

  test('a shape’s unit reads back as it was written: the default only where it has none', () => {
    const stored = [line('a', { unit: '' }), line('b', { unit: undefined }), line('c', { unit: 'furlong' })];
    const noUnit = { ...line('d'), unit: null } as unknown as Shape;
    const r = readForOpen(build(project([page(1, null, [...stored, noUnit])])));
    if (!r.ok) throw new Error(r.message);
    const shapes = r.project.pages[0]!.shapes;
    expect(shapes.map((s) => ('unit' in s ? s.unit : 'absent'))).toEqual(['', 'absent', 'furlong', null]);
    expect(shapes.map(unitOf)).toEqual(['', 'm', 'furlong', 'm']);
  });

  test('failures of the host and others get their toast', () => {
    expect(openFailureMessage(new Error('No such file'))).toBe('❌ Error: No such file');
    expect(openFailureMessage(new Error('Corrupted zip: x'))).toBe('❌ Corrupted project file');
    expect(openFailureMessage(new Error('End of data reached (y)'))).toBe('❌ Corrupted project file');
    expect(openFailureMessage(undefined)).toBe('❌ Error: Unknown error');
  });
});

describe('reading for Open Recent', () => {
  const cases: [string, () => Uint8Array, RegExp | string][] = [
    ['an empty file', () => new Uint8Array(0), /^Corrupted zip/],
    ['text that is no archive', () => enc.encode('hello'), /^Corrupted zip/],
    ['an empty project.json', () => archiveOf(''), 'Missing project.json'],
    ['no project.json', () => archiveOf(null, [{ name: 'x', data: new Uint8Array(1) }]), 'Missing project.json'],
    ['invalid JSON', () => archiveOf('{'), /JSON/],
    [
      'a project nested very deep',
      () => archiveOf(`${'['.repeat(100_000)}${']'.repeat(100_000)}`),
      'JSON nested deeper than 100 levels',
    ],
    ['null', () => archiveOf('null'), 'Invalid project'],
    ['an empty object', () => archiveOf('{}'), 'Invalid project'],
    ['an empty page list', () => archiveOf('{"pages":[]}'), 'Invalid project'],
    ['pages that are no list', () => archiveOf('{"pages":"x"}'), 'The project has no list of pages'],
    [
      'a hostile entry name',
      () =>
        zipStored([
          { name: 'project.json', data: enc.encode('{"pages":[{}]}') },
          { name: '../x', data: new Uint8Array(1) },
        ]),
      /unsafe entry name/,
    ],
  ];
  test.each(cases)('%s', (_, make, message) => {
    const r = readForOpenRecent(make());
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.message).toMatch(message);
  });

  test('pages repaired, settings left absent, a missing picture silently none', () => {
    const stored = {
      pages: [{ imageData: 'assets/page_0.png' }, { id: '', name: '', imageData: 'assets/page_1.png', shapes: [] }],
    };
    const r = readForOpenRecent(
      archiveOf(JSON.stringify(stored), [{ name: 'assets/page_0.png', data: new Uint8Array([1, 2, 3]) }]),
    );
    expect(r).toEqual({
      ok: true,
      project: {
        pages: [
          { id: 'page-1', name: 'Page 1', imageData: 'data:image/png;base64,AQID', shapes: [] },
          { id: 'page-2', name: 'Page 2', imageData: null, shapes: [] },
        ],
      },
    });
  });

  test('a picture entry that cannot be read fails the whole reading', () => {
    const raw = new Uint8Array([0xff, 0xff, 0xff]);
    const b = zipStored([
      { name: 'project.json', data: enc.encode('{"pages":[{"imageData":"assets/p"}]}') },
      { name: 'assets/p', data: raw },
    ]);
    const centralOfSecond = b.length - 22 - (46 + 'assets/p'.length);
    new DataView(b.buffer).setUint16(centralOfSecond + 10, 8, true);
    const r = readForOpenRecent(b);
    expect(r.ok).toBe(false);
    if (!r.ok) expect(r.message).toMatch(/^Corrupted zip/);
  });
});

describe('both readers on damaged records', () => {
  const readers = [
    ['Open', (b: Uint8Array) => readForOpen(b)],
    ['Open Recent', (b: Uint8Array) => readForOpenRecent(b)],
  ] as const;

  test.each(readers)('%s gives every shape of a page its own id', (_, read) => {
    const stored = project([page(1, null, [line('same'), line('same'), line('other'), line('same')])]);
    const r = read(archiveOf(JSON.stringify(stored)));
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    const ids = r.project.pages[0].shapes.map((s) => s.id);
    expect(new Set(ids).size).toBe(4);
    expect(ids.slice(0, 3)).toEqual(['same', ids[1], 'other']);
    expect(ids[1]).toMatch(/^shape_\d+_[a-z0-9]{1,9}$/);
  });

  // JSON reads a number beyond the largest double as Infinity, which no record
  // member may hold and which a save would write as null.
  test.each(readers)('%s reads a number too large for a double as the invalid value null', (_, read) => {
    const rect = {
      ...line('r'),
      type: 'rectangle',
      label: '1E400',
      locked: 'LOCKED',
      x: 10,
      y: 'Y',
      width: 1.7976931348623157e308,
    };
    const stored = project([
      { ...page(1, null, [line('l', { start: { x: 'X' as never, y: 2 } }), rect as never]) },
      { ...page(2, null), name: 'NAME' },
    ]);
    stored.pages[0].calibration = {
      pixelDistance: 200,
      realDistance: 4,
      unit: 'm',
      pointA: { x: 0, y: 0 },
      pointB: { x: 200, y: 0 },
      scaleFactor: 'SCALE' as never,
    };
    stored.settings!.autoSaveInterval = 'EVERY' as never;
    const text = JSON.stringify(stored, null, 2)
      .replace('"X"', '1E400')
      .replace('"LOCKED"', '-1e+400')
      .replace('"Y"', `${'9'.repeat(400)}`)
      .replace('"NAME"', '1E400')
      .replace('"SCALE"', '2e999')
      .replace('"EVERY"', '1E400');
    const r = read(archiveOf(text));
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    const [first, second] = r.project.pages;
    const [l, rr] = first.shapes as (Shape & Record<string, unknown>)[];
    expect(l.start).toEqual({ x: null, y: 2 });
    expect(rr.locked).toBeNull();
    expect(rr.y).toBeNull();
    // the largest double is a number like any other, and a text is a text
    expect(rr.width).toBe(1.7976931348623157e308);
    expect(rr.label).toBe('1E400');
    // repaired as a missing value would be
    expect(second.name).toBe('Page 2');
    expect(first.calibration?.scaleFactor).toBe(50);
    expect(r.project.settings?.autoSaveInterval).toBeNull();
    expect(autosaveSeconds(r.project)).toBe(300);
    expect(
      JSON.stringify(r.project, (_k, v: unknown) => (v === Infinity || v === -Infinity ? 'INF' : v)),
    ).not.toContain('INF');
  });

  const cal = { pixelDistance: 200, realDistance: 4, unit: 'm', pointA: { x: 0, y: 0 }, pointB: { x: 200, y: 0 } };
  const calCases: [string, unknown, unknown][] = [
    ['a usable factor is kept', { ...cal, scaleFactor: 50 }, { ...cal, scaleFactor: 50 }],
    ['factor 0 is worked out from the distances', { ...cal, scaleFactor: 0 }, { ...cal, scaleFactor: 50 }],
    ['a negative factor likewise', { ...cal, scaleFactor: -3 }, { ...cal, scaleFactor: 50 }],
    ['a factor stored as null (not finite when written)', { ...cal, scaleFactor: null }, { ...cal, scaleFactor: 50 }],
    ['no usable distances: no calibration', { ...cal, realDistance: 0, scaleFactor: 0 }, null],
    ['negative distances: no calibration', { ...cal, pixelDistance: -200, realDistance: -4, scaleFactor: -1 }, null],
  ];
  test.each(calCases)('calibration: %s', (_, stored, expected) => {
    for (const [, read] of readers) {
      const r = read(archiveOf(JSON.stringify(project([{ ...page(1, null), calibration: stored as never }]))));
      expect(r.ok && r.project.pages[0].calibration).toEqual(expected);
    }
  });
});

test('the depth check skips strings, escaped quotation marks included', () => {
  expect(() => checkJsonDepth(`{"a":"${'['.repeat(500)}\\"${'{'.repeat(500)}"}`, 3)).not.toThrow();
  expect(() => checkJsonDepth('[[[[]]]]', 3)).toThrow('JSON nested deeper than 3 levels');
  expect(() => checkJsonDepth('[[["\\\\"]]]', 3)).not.toThrow();
});

describe('pictures of an opened file kept as their bytes', BIG, () => {
  // a second picture, so that a picture changed for another shows in the checksum
  const OTHER_B64 = Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 7, 7, 7]).toString('base64');
  const OTHER_URL = `data:image/png;base64,${OTHER_B64}`;
  const opened = (p: Project): Project => {
    const r = readForOpen(build(p));
    if (!r.ok) throw new Error(r.message);
    return r.project;
  };
  /** The CRC-32 that each picture entry of an archive declares, read by Python's zipfile. */
  const declaredCrcs = (bytes: Uint8Array): Record<string, number> => {
    const py =
      "import json,sys,zipfile; print(json.dumps({i.filename: i.CRC for i in zipfile.ZipFile(sys.argv[1]).infolist() if i.filename.endswith('.png')}))";
    return JSON.parse(execFileSync('python3', ['-c', py, toDisk('crcs.kestrovane', bytes)]).toString());
  };

  test.each(['indented', 'autosave'] as const)(
    'written again (%s), the archive is byte for byte that of the same project held as text, and no picture is turned into text',
    (form) => {
      const source = project([page(1, PNG_URL, [line('s1')]), page(2, null), page(3, OTHER_URL)]);
      const p = opened(source);
      const encoders = [vi.spyOn(globalThis, 'btoa')];
      const native = Uint8Array.prototype as { toBase64?: () => string };
      if (typeof native.toBase64 === 'function')
        encoders.push(vi.spyOn(native as { toBase64: () => string }, 'toBase64'));
      const written = build(p, form);
      for (const spy of encoders) {
        expect(spy).not.toHaveBeenCalled();
        spy.mockRestore();
      }
      expect(keptPicture(p.pages[0])).not.toBeNull();
      expect(written).toEqual(build(jsonCopy(p), form));
      if (form === 'indented') expect(written).toEqual(build(source));
    },
  );

  test('Open Recent keeps them too, and they read back as the PNG data URLs', () => {
    const r = readForOpenRecent(build(project([page(1, PNG_URL), page(2, OTHER_URL)])));
    expect(r.ok).toBe(true);
    if (!r.ok) return;
    expect(r.project.pages.map((p) => keptPicture(p) !== null)).toEqual([true, true]);
    expect(r.project.pages.map((p) => p.imageData)).toEqual([PNG_URL, OTHER_URL]);
  });

  test('the first write works out the checksum and keeps it; later writes take it', () => {
    const p = opened(project([page(1, PNG_URL)]));
    const real = zlibCrc32(Buffer.from(PNG_B64, 'base64'));
    build(p);
    const kept = keptPicture(p.pages[0])!;
    expect(kept.crc).toBe(real);
    // a kept value other than the real one shows that it is taken as it is
    kept.crc = (real ^ 1) >>> 0;
    expect(declaredCrcs(build(p))['assets/page_0.png']).toBe(kept.crc);
  });

  // the entries whose data is new or copied, each with the payload it must carry the real checksum of
  test.each<[string, (p: Project) => void, string]>([
    ['the picture replaced by another', (p) => (p.pages[0].imageData = OTHER_URL), OTHER_B64],
    ['the same text assigned again', (p) => (p.pages[0].imageData = PNG_URL), PNG_B64],
    ['a copy of the page put first', (p) => p.pages.unshift(structuredClone(p.pages[0])), PNG_B64],
  ])('%s: a kept checksum is never written for it', (_, change, payload) => {
    const p = opened(project([page(1, PNG_URL)]));
    build(p);
    const kept = keptPicture(p.pages[0])!;
    kept.crc = (kept.crc! ^ 1) >>> 0; // would show if it were taken
    change(p);
    expect(declaredCrcs(build(p))['assets/page_0.png']).toBe(zlibCrc32(Buffer.from(payload, 'base64')));
  });

  test('spare-time checksums: piece by piece, each kept picture gets the CRC-32 of its bytes; a changed page starts again', () => {
    const big = new Uint8Array(2 * CHECKSUM_PIECE + 12345).map((_, i) => (i * 2654435761) >>> 24);
    const bigUrl = `data:image/png;base64,${Buffer.from(big).toString('base64')}`;
    const p = opened(project([page(1, bigUrl), page(2, null), page(3, PNG_URL), page(4, OTHER_URL)]));
    const tasks: (() => void)[] = [];
    checksumKeptPictures(p, (task) => tasks.push(task));
    const run = (n: number) => {
      for (let i = 0; i < n && tasks.length > 0; i++) tasks.shift()!();
    };
    run(2);
    expect(keptPicture(p.pages[0])!.crc).toBeUndefined(); // still in pieces
    // the first page takes other bytes, the last lets go of its picture, before their turn
    const other = big.map((b) => b ^ 0x5a);
    keepPicture(p.pages[0], 'image/png', other, (b) => Buffer.from(b).toString('base64'));
    p.pages[3].imageData = PNG_URL;
    let count = 2;
    while (tasks.length > 0) {
      run(1);
      count++;
    }
    expect(count).toBeGreaterThan(4); // one task per piece: the first picture took at least three more
    expect(keptPicture(p.pages[0])!.crc).toBe(zlibCrc32(other));
    expect(keptPicture(p.pages[2])!.crc).toBe(zlibCrc32(Buffer.from(PNG_B64, 'base64')));
    expect(keptPicture(p.pages[3])).toBeNull();
    const crcs = declaredCrcs(build(p));
    expect(crcs).toEqual({
      'assets/page_0.png': zlibCrc32(other),
      'assets/page_2.png': zlibCrc32(Buffer.from(PNG_B64, 'base64')),
      'assets/page_3.png': zlibCrc32(Buffer.from(PNG_B64, 'base64')),
    });
  });
});

describe('an opened file read where needed', BIG, () => {
  /** A source like the helper's: each read a fresh copy, every range and the closing recorded. */
  function recordingSource(bytes: Uint8Array) {
    const reads: [number, number][] = [];
    let closed = 0;
    const source: ByteSource = {
      size: bytes.length,
      read(start, end) {
        if (closed > 0) throw new Error('read after close');
        reads.push([start, end]);
        return bytes.slice(start, end);
      },
      close: () => void closed++,
    };
    return { source, reads, closed: () => closed };
  }
  /** Where each entry's data lies in an archive, as zipfile reports it. */
  const dataRanges = (bytes: Uint8Array): Record<string, [number, number]> => {
    const py =
      'import json,sys,zipfile\n' +
      'z = zipfile.ZipFile(sys.argv[1]); out = {}\n' +
      'for i in z.infolist():\n' +
      '  f = z.fp; f.seek(i.header_offset + 26); n, m = int.from_bytes(f.read(2), "little"), int.from_bytes(f.read(2), "little")\n' +
      '  s = i.header_offset + 30 + n + m; out[i.filename] = [s, s + i.compress_size]\n' +
      'print(json.dumps(out))';
    return JSON.parse(execFileSync('python3', ['-c', py, toDisk('ranges.kestrovane', bytes)]).toString());
  };
  const big = new Uint8Array(300_000).map((_, i) => (i * 2654435761) >>> 24);
  const bigUrl = `data:image/png;base64,${Buffer.from(big).toString('base64')}`;
  const file = build(project([page(1, bigUrl), page(2, null), page(3, PNG_URL)]));
  const overlaps = (reads: [number, number][], [s, e]: [number, number]) => reads.some(([a, b]) => a < e && s < b);

  test.each([
    ['Open', (s: ByteSource) => readForOpen(s)],
    ['Open Recent', (s: ByteSource) => readForOpenRecent(s)],
  ])(
    '%s reads no picture until it is asked for, each when first needed, and lets go of the file after the last',
    (_, read) => {
      const ranges = dataRanges(file);
      const { source, reads, closed } = recordingSource(file);
      const r = read(source);
      if (!r.ok) throw new Error(r.message);
      expect(overlaps(reads, ranges['project.json']!)).toBe(true);
      expect(overlaps(reads, ranges['assets/page_0.png']!)).toBe(false);
      expect(overlaps(reads, ranges['assets/page_2.png']!)).toBe(false);
      expect(reads.reduce((n, [a, b]) => n + b - a, 0)).toBeLessThan(2_000); // the end, the directory, the headers, the text

      expect(r.project.pages[2]!.imageData).toBe(PNG_URL);
      expect(overlaps(reads, ranges['assets/page_2.png']!)).toBe(true);
      expect(closed()).toBe(0); // the first picture is still to be read
      expect(keptPicture(r.project.pages[0])!.bytes).toEqual(big);
      expect(keptPicture(r.project.pages[0])!.bytes).toBe(keptPicture(r.project.pages[0])!.bytes); // read once
      expect(closed()).toBe(1);
      expect(r.project.pages[0]!.imageData).toBe(bigUrl);
      expect(closed()).toBe(1);
    },
  );

  test('a file is let go of at once when no picture is left to read, and when the reading fails', () => {
    const cases: [Uint8Array, boolean][] = [
      [build(project([page(1, null)])), true],
      [
        archiveOf(JSON.stringify({ pages: [page(1, 'assets/page_0.png'), null] }), [
          { name: 'assets/page_0.png', data: big },
        ]),
        false,
      ],
      [enc.encode('no archive'), false],
    ];
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const [bytes, ok] of cases) {
      for (const read of [readForOpen, readForOpenRecent]) {
        const { source, closed } = recordingSource(bytes);
        expect(read(source).ok).toBe(ok);
        expect(closed()).toBe(1);
      }
    }
    errors.mockRestore();
  });

  test('the same checks and messages as for bytes in memory', () => {
    const errors = vi.spyOn(console, 'error').mockImplementation(() => {});
    for (const bytes of [archiveOf('null'), archiveOf('{"pages": ['), archiveOf(null, [{ name: 'x', data: big }])]) {
      expect(readForOpen(recordingSource(bytes).source)).toEqual(readForOpen(bytes));
      expect(readForOpenRecent(recordingSource(bytes).source)).toEqual(readForOpenRecent(bytes));
    }
    errors.mockRestore();
  });
});
