// The client's wire handling against a stand-in relay on a plain EventTarget.
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import * as host from './index';
import { domTransport } from './transport';
import type { WireRequest } from './wire';

const KEY = '0123456789abcdef0123456789abcdef';

interface Relay {
  requests: WireRequest[];
  answer(id: number, value: unknown): void;
  fail(id: number, error: string): void;
  raw(detail: unknown): void;
  event(event: string, id: number): void;
  last(): WireRequest;
}

function installRelay(): Relay {
  const doc = new EventTarget();
  vi.stubGlobal('document', doc);
  vi.stubGlobal('__KESTROVANE__', { key: KEY, label: 'main' });
  const requests: WireRequest[] = [];
  doc.addEventListener('kestrovane:request', (e) => {
    requests.push(JSON.parse((e as CustomEvent<string>).detail) as WireRequest);
  });
  const raw = (detail: unknown): void => {
    doc.dispatchEvent(new CustomEvent('kestrovane:response', { detail }));
  };
  return {
    requests,
    raw,
    answer: (id, value) => raw(JSON.stringify({ id, ok: true, value })),
    fail: (id, error) => raw(JSON.stringify({ id, ok: false, error })),
    event: (event, id) =>
      doc.dispatchEvent(new CustomEvent('kestrovane:event', { detail: JSON.stringify({ event, id, payload: null }) })),
    last: () => requests[requests.length - 1],
  };
}

/** Lets pending promise callbacks run. */
const settle = () => new Promise((ok) => setTimeout(ok, 0));

let relay: Relay;
beforeEach(() => {
  relay = installRelay();
  host.setTransport(domTransport());
});
afterEach(() => {
  vi.unstubAllGlobals();
});

describe('requests and answers', () => {
  test('answers arriving in any order reach their own requests', async () => {
    const a = host.readTextFile('/a.txt');
    const b = host.exists('/b');
    const c = host.localDataDir();
    const [ra, rb, rc] = relay.requests;
    expect(new Set([ra.id, rb.id, rc.id]).size).toBe(3);
    relay.answer(rc.id, '/data/');
    relay.answer(ra.id, 'text of a');
    relay.answer(rb.id, false);
    await expect(Promise.all([a, b, c])).resolves.toEqual(['text of a', false, '/data/']);
  });

  test('an error answer rejects only its own request, with the host text as a HostError', async () => {
    const failing = host.readTextFile('/missing');
    const fine = host.exists('/x');
    const [rf, rx] = relay.requests;
    const text = 'path: /missing: No such file or directory (os error 2)';
    relay.fail(rf.id, text);
    relay.answer(rx.id, true);
    const err = await failing.catch((e: unknown) => e);
    expect(err).toBeInstanceOf(host.HostError);
    expect((err as Error).message).toBe(text);
    await expect(fine).resolves.toBe(true);
  });

  test('stray, malformed and repeated answers change nothing', async () => {
    const p = host.exists('/x');
    const { id } = relay.last();
    relay.raw('not json');
    relay.raw(JSON.stringify({ id: id + 100, ok: true, value: false }));
    relay.raw(JSON.stringify({ id, value: false })); // no ok
    relay.answer(id, true);
    relay.answer(id, false);
    await expect(p).resolves.toBe(true);
  });

  test.each([
    ['exists', () => host.exists('/x'), 'yes'],
    ['openDialog', () => host.openDialog({ filters: [] }), 42],
    ['localDataDir', () => host.localDataDir(), null],
    ['readFile', () => host.readFile('/x'), [1, 2, 3]],
  ])('%s rejects an answer of the wrong type', async (_name, call, value) => {
    const p = call();
    relay.answer(relay.last().id, value);
    await expect(p).rejects.toBeInstanceOf(host.HostError);
  });

  test.each([
    ['a normal start', { key: KEY, label: 'main' }, false],
    ['a reload after the web process ended', { key: KEY, label: 'main', webProcessEnded: true }, true],
    ['a start object with another value', { key: KEY, label: 'main', webProcessEnded: 'yes' }, false],
    ['no bridge', undefined, false],
  ])('the start after %s says whether the previous page ended', (_, start, ended) => {
    vi.stubGlobal('__KESTROVANE__', start);
    expect(host.webProcessEnded()).toBe(ended);
  });

  test.each([
    ['a path', '/plans/hall.pdf', '/plans/hall.pdf'],
    ['nothing (cancelled)', null, null],
    ['a list of paths', ['/plans/a.pdf', '/plans/b.pdf'], null],
    ['an empty list', [], null],
  ])(
    'the open dialog answering %s: the chosen path, or none for anything but one path',
    async (_name, value, expected) => {
      const p = host.openDialog({ filters: [] });
      relay.answer(relay.last().id, value);
      await expect(p).resolves.toBe(expected);
    },
  );

  test('without the bridge start a request is refused, not left hanging', async () => {
    vi.stubGlobal('__KESTROVANE__', undefined);
    await expect(host.exists('/x')).rejects.toBeInstanceOf(host.HostError);
    expect(relay.requests).toEqual([]);
  });

  const filters = [{ name: 'Kestrovane Project', extensions: ['kestrovane'] }];
  test.each([
    [
      () => host.ask('Save?', { title: 'Unsaved', kind: 'warning' }),
      'dialog',
      'ask',
      { message: 'Save?', title: 'Unsaved', kind: 'warning', okLabel: 'Yes', cancelLabel: 'No' },
    ],
    [() => host.openDialog({ filters }), 'dialog', 'open', { filters, multiple: false, directory: false }],
    [
      () => host.saveDialog({ filters, defaultPath: 'a.kestrovane' }),
      'dialog',
      'save',
      { filters, defaultPath: 'a.kestrovane' },
    ],
    [() => host.readTextFile('/p'), 'fs', 'readTextFile', { path: '/p' }],
    [() => host.createDir('/d', { recursive: true }), 'fs', 'mkdir', { path: '/d', recursive: true }],
    [() => host.createDir('/d'), 'fs', 'mkdir', { path: '/d', recursive: false }],
    [() => host.exists('/p'), 'fs', 'exists', { path: '/p' }],
    [() => host.localDataDir(), 'path', 'resolveDirectory', { directory: 'appLocalData', path: '' }],
    [() => host.focusWindow(), 'window', 'setFocus', { label: 'main' }],
    [() => host.closeWindow(), 'window', 'close', { label: 'main' }],
    [() => host.openWithSystem('/p/f.pdf'), 'shell', 'open', { path: '/p/f.pdf' }],
  ])('%# sends %s.%s with the key and its arguments', (call, module, op, args) => {
    void call();
    expect(relay.last()).toEqual({ key: KEY, id: expect.any(Number), module, op, args });
  });
});

describe('bulk bytes', () => {
  test('readFile fetches the answered token once and returns its bytes', async () => {
    const fetchMock = vi.fn(async () => new Response(new Uint8Array([0, 255, 7])));
    vi.stubGlobal('fetch', fetchMock);
    const p = host.readFile('/f.bin');
    relay.answer(relay.last().id, { bulk: 'tok1' });
    expect(await p).toEqual(new Uint8Array([0, 255, 7]));
    expect(fetchMock.mock.calls).toEqual([['/__bulk/tok1']]);
  });

  test('writeFile uploads with the key first, then names the token', async () => {
    const bytes = new Uint8Array([9, 8, 7]);
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response('up-1'));
    vi.stubGlobal('fetch', fetchMock);
    const p = host.writeFile('/out.bin', bytes);
    await vi.waitFor(() => expect(relay.requests).toHaveLength(1));
    const [url, init] = fetchMock.mock.calls[0];
    expect(url).toBe('/__bulk/upload');
    expect(init?.method).toBe('POST');
    expect((init?.headers as Record<string, string>)['X-Kestrovane-Key']).toBe(KEY);
    expect(init?.body).toBe(bytes);
    expect(relay.last()).toMatchObject({ module: 'fs', op: 'writeFile', args: { path: '/out.bin', bulk: 'up-1' } });
    relay.answer(relay.last().id, null);
    await expect(p).resolves.toBeUndefined();
  });

  test('parts of a file are posted as one body, in order', async () => {
    const fetchMock = vi.fn(async (_url: string, _init?: RequestInit) => new Response('up-3'));
    vi.stubGlobal('fetch', fetchMock);
    void host.writeFile('/out.bin', [new Uint8Array([1, 2]), new Uint8Array(0), new Uint8Array([3])]);
    await vi.waitFor(() => expect(relay.requests).toHaveLength(1));
    expect(fetchMock.mock.calls[0][1]?.body).toEqual(new Uint8Array([1, 2, 3]));
  });

  test.each([
    ['download', () => host.readFile('/f'), true],
    ['upload', () => host.writeFile('/f', new Uint8Array(1)), false],
  ])('a refused %s rejects with the answer text and sends nothing more', async (_n, call, answered) => {
    vi.stubGlobal('fetch', async () => new Response('unknown token', { status: 404 }));
    const p = call();
    if (answered) relay.answer(relay.last().id, { bulk: 'gone' });
    await expect(p).rejects.toThrow(new host.HostError('unknown token'));
    expect(relay.requests).toHaveLength(answered ? 1 : 0);
  });
});

describe('bulk bytes through the web process helper', () => {
  type Done<T> = (error: string | null, value: T | null) => void;
  function installHelper(answers: {
    take?: Parameters<Done<ArrayBuffer>>;
    put?: Parameters<Done<string>>;
    open?: Parameters<Done<unknown>>;
  }) {
    const calls: unknown[][] = [];
    const open = (token: string, done: Done<unknown>) => {
      calls.push(['open', token]);
      setTimeout(() => done(...answers.open!), 0);
    };
    vi.stubGlobal('__kestrovaneBulk__', {
      ...(answers.open ? { open } : {}),
      take: (token: string, done: Done<ArrayBuffer>) => {
        calls.push(['take', token]);
        setTimeout(() => done(...answers.take!), 0);
      },
      put: (key: string, bytes: unknown, done: Done<string>) => {
        calls.push(['put', key, bytes]);
        setTimeout(() => done(...answers.put!), 0);
      },
    });
    const fetchMock = vi.fn();
    vi.stubGlobal('fetch', fetchMock);
    return { calls, fetchMock };
  }

  test('readFile takes the token from the helper, not by a fetch', async () => {
    const { calls, fetchMock } = installHelper({ take: [null, new Uint8Array([4, 5]).buffer] });
    const p = host.readFile('/f.bin');
    relay.answer(relay.last().id, { bulk: 'tok2' });
    expect(await p).toEqual(new Uint8Array([4, 5]));
    expect(calls).toEqual([['take', 'tok2']]);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test('readFileSource keeps the file in the helper and reads the ranges asked for', async () => {
    const whole = new Uint8Array([10, 11, 12, 13, 14]);
    const file = {
      size: whole.length,
      read: vi.fn((start: number, end: number) => whole.slice(start, end).buffer),
      close: vi.fn(),
    };
    const { calls, fetchMock } = installHelper({ open: [null, file] });
    const p = host.readFileSource('/f.bin');
    relay.answer(relay.last().id, { bulk: 'tok3' });
    const source = await p;
    expect(calls).toEqual([['open', 'tok3']]);
    expect(source.size).toBe(5);
    expect(source.read(1, 3)).toEqual(new Uint8Array([11, 12]));
    expect(file.read.mock.calls).toEqual([[1, 3]]);
    source.close?.();
    expect(file.close).toHaveBeenCalledTimes(1);
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test('readFileSource of a helper without open takes the whole file; a refused open rejects with its text', async () => {
    const { calls } = installHelper({ take: [null, new Uint8Array([4, 5, 6]).buffer] });
    const p = host.readFileSource('/f.bin');
    relay.answer(relay.last().id, { bulk: 'tok4' });
    const source = await p;
    expect(calls).toEqual([['take', 'tok4']]);
    expect([source.size, [...source.read(1, 3)]]).toEqual([3, [5, 6]]);

    installHelper({ open: ['unknown, used or expired bulk token', null] });
    const refused = host.readFileSource('/f.bin');
    relay.answer(relay.last().id, { bulk: 'gone' });
    await expect(refused).rejects.toThrow(new host.HostError('unknown, used or expired bulk token'));
  });

  test('writeFile hands the helper the key and the parts as they are, then names the token', async () => {
    const parts = [new Uint8Array([1]), new Uint8Array([2, 3])];
    const { calls, fetchMock } = installHelper({ put: [null, 'up-2'] });
    const p = host.writeFile('/out.bin', parts);
    await vi.waitFor(() => expect(relay.requests).toHaveLength(1));
    expect(calls).toEqual([['put', KEY, parts]]);
    expect(calls[0][2]).toBe(parts);
    expect(relay.last()).toMatchObject({ module: 'fs', op: 'writeFile', args: { path: '/out.bin', bulk: 'up-2' } });
    relay.answer(relay.last().id, null);
    await expect(p).resolves.toBeUndefined();
    expect(fetchMock).not.toHaveBeenCalled();
  });

  test.each([
    ['download', () => host.readFile('/f'), true],
    ['upload', () => host.writeFile('/f', new Uint8Array(1)), false],
  ])('a %s the helper refuses rejects with its text', async (_n, call, answered) => {
    installHelper({ take: ['unknown, used or expired bulk token', null], put: ['wrong key', null] });
    const p = call();
    if (answered) relay.answer(relay.last().id, { bulk: 'gone' });
    await expect(p).rejects.toThrow(new host.HostError(answered ? 'unknown, used or expired bulk token' : 'wrong key'));
    expect(relay.requests).toHaveLength(answered ? 1 : 0);
  });
});

describe('close requests', () => {
  async function listen(handler: (e: { preventDefault(): void }) => void | Promise<void>) {
    const registering = host.onCloseRequested(handler);
    const req = relay.last();
    expect(req).toMatchObject({ module: 'event', op: 'listen', args: { event: 'close-requested', label: 'main' } });
    relay.answer(req.id, 7);
    return registering;
  }
  const closes = () => relay.requests.filter((r) => r.module === 'window' && r.op === 'close');

  test('a handler that does not prevent closes the window', async () => {
    const handler = vi.fn();
    await listen(handler);
    relay.event('close-requested', 7);
    await settle();
    expect(handler).toHaveBeenCalledTimes(1);
    expect(closes()).toHaveLength(1);
  });

  test.each([
    ['prevents at once', (e: { preventDefault(): void }) => e.preventDefault()],
    [
      'prevents after awaiting',
      async (e: { preventDefault(): void }) => {
        await settle();
        e.preventDefault();
      },
    ],
    [
      'throws',
      () => {
        throw new Error('guard failed');
      },
    ],
  ])('a handler that %s keeps the window open', async (_n, handler) => {
    const error = vi.spyOn(console, 'error').mockImplementation(() => {});
    await listen(handler);
    relay.event('close-requested', 7);
    await settle();
    await settle();
    expect(closes()).toEqual([]);
    error.mockRestore();
  });

  test('events for other listeners or other names are not ours', async () => {
    const handler = vi.fn();
    await listen(handler);
    relay.event('close-requested', 8);
    relay.event('something-else', 7);
    await settle();
    expect(handler).not.toHaveBeenCalled();
  });

  test('a request handed over before the listener id is answered still reaches the handler', async () => {
    const handler = vi.fn();
    const registering = host.onCloseRequested(handler);
    relay.event('close-requested', 7);
    relay.answer(relay.last().id, 7);
    await registering;
    await settle();
    expect(handler).toHaveBeenCalledTimes(1);
  });

  test('removing the listener tells the host and stops the handler', async () => {
    const handler = vi.fn();
    const unlisten = await listen(handler);
    unlisten();
    expect(relay.last()).toMatchObject({ module: 'event', op: 'unlisten', args: { id: 7 } });
    relay.event('close-requested', 7);
    await settle();
    expect(handler).not.toHaveBeenCalled();
  });

  test('a refused listen rejects and leaves no listener behind', async () => {
    const handler = vi.fn();
    const registering = host.onCloseRequested(handler);
    relay.fail(relay.last().id, 'module `event` is not enabled');
    await expect(registering).rejects.toThrow('module `event` is not enabled');
    relay.event('close-requested', 7);
    await settle();
    expect(handler).not.toHaveBeenCalled();
  });
});
