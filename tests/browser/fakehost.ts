// A fake host for browser tests: the host services of docs/bridge.md
// implemented in Node over a temporary folder, spoken to over the same wire as
// the real host, so the page's own client (page/host/) runs unchanged.
//
//   const host = await installFakeHost(page, { dialogs: { save: ['/tmp/x.kestrovane'] } });
//   await page.goto(url);            // install before the first navigation
//
// installFakeHost(page, opts?) -> Promise<FakeHost>
//   opts.root      folder to work in; a fresh temporary folder when omitted
//                  (removed again by dispose()).
//   opts.key       the bridge key (default: random 32 hex digits).
//   opts.dialogs   initial answer queues { ask, open, save } (see below).
//   opts.defaults  answers when a queue is empty: { ask: false, open: null, save: null }
//                  (null is a cancelled dialog).
//
// FakeHost
//   root, key          the folder and the key in use.
//   dataDir            the local data folder: <root>/data/com.kestrovane.app/ (with the
//                      trailing separator; not created until the page creates it).
//   path(...parts)     an absolute path under root.
//   dialogs            the answer queues; push to script: ask (booleans, also used by
//                      confirm), open and save (paths or null). Each dialog takes the
//                      head of its queue, else the default.
//   defaults           the answers used when a queue is empty (changeable).
//   dialogLog          every dialog shown, in order: { op, args } (op "ask", "confirm",
//                      "message", "open", "save").
//   calls              every accepted request, in order: { module, op, args }.
//   dropped            request texts that carried a missing or wrong key (never answered).
//   focusCount         window.setFocus requests; closeCount / closed: window.close requests.
//   opened             paths and addresses that shell.open admitted, in order.
//   closeListeners     ids of the page's registered close-request listeners.
//   fireCloseRequest() the user's close: hands the request to the page when it listens
//                      (resolves "page"), otherwise marks the window closed ("closed").
//   dispose()          removes the temporary folder (if this fake made it).
//
// The services follow the real host: the ".." refusal before any file is touched,
// "path: <full path>: <system message> (os error N)" texts, refused operations
// "`<module>.<op>` is not allowed", unknown ones "`<op>` is not an operation of
// module `<module>`", absent modules "module `<name>` is not enabled", unknown
// modules "not implemented", missing or mistyped arguments named, notifications
// "denied", relative paths refused, and the opener rule (the address pattern, or
// a file the page wrote or read, or that file's folder). Error wording follows
// the real host's; tests/host/bridge_refusals.json holds the texts both must give.
// Bulk answers: 403 "wrong key", 405 for an upload that is not a POST, 404 for
// an unknown or used token.
import { randomBytes } from 'node:crypto';
import { constants, type Dirent } from 'node:fs';
import { access, mkdir, mkdtemp, readdir, readFile, rename, rm, writeFile } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { posix } from 'node:path';
import { getSystemErrorMap } from 'node:util';
import type { Page, Route } from 'playwright-core';

export interface DialogQueues {
  ask: boolean[];
  open: (string | null)[];
  save: (string | null)[];
}

export interface DialogDefaults {
  ask: boolean;
  open: string | null;
  save: string | null;
}

export interface FakeHostOptions {
  root?: string;
  key?: string;
  dialogs?: Partial<DialogQueues>;
  defaults?: Partial<DialogDefaults>;
  /** starts the page as the host reloads it after its web process ended (docs/bridge.md) */
  webProcessEnded?: boolean;
}

export interface HostCall {
  module: string;
  op: string;
  args: Record<string, unknown>;
}

export interface FakeHost {
  readonly root: string;
  readonly key: string;
  readonly dataDir: string;
  path(...parts: string[]): string;
  dialogs: DialogQueues;
  defaults: DialogDefaults;
  readonly dialogLog: { op: string; args: Record<string, unknown> }[];
  readonly calls: HostCall[];
  readonly dropped: string[];
  readonly focusCount: number;
  readonly closeCount: number;
  readonly closed: boolean;
  readonly opened: string[];
  readonly closeListeners: number[];
  fireCloseRequest(): Promise<'page' | 'closed'>;
  dispose(): Promise<void>;
}

const BINDING = '__kestrovaneFakeHost';
const IDENTIFIER = 'com.kestrovane.app';
const TRAVERSAL = 'cannot traverse directory, rewrite the path without the use of `../`';
const OPENER_PATTERN = /^((mailto:\w+)|(tel:\w+)|(https?:\/\/\w+)).+/;
const DISABLED_MODULES = new Set(['process', 'os', 'http', 'cli', 'globalShortcut', 'clipboard']);
const REFUSED: Record<string, string[]> = {
  fs: ['copyFile', 'remove', 'removeDir'],
  window: [
    'create',
    'center',
    'requestUserAttention',
    'setResizable',
    'setMaximizable',
    'setMinimizable',
    'setClosable',
    'maximize',
    'unmaximize',
    'toggleMaximize',
    'minimize',
    'unminimize',
    'show',
    'hide',
    'setDecorations',
    'setAlwaysOnTop',
    'setContentProtected',
    'setSize',
    'setMinSize',
    'setMaxSize',
    'setPosition',
    'setFullscreen',
    'setIcon',
    'setSkipTaskbar',
    'setCursorGrab',
    'setCursorVisible',
    'setCursorIcon',
    'setCursorPosition',
    'setIgnoreCursorEvents',
    'startDragging',
    'print',
  ],
  app: ['show', 'hide'],
  shell: ['execute', 'spawn', 'stdinWrite', 'kill', 'sidecar'],
  notification: ['notify'],
};
const FAKE_MONITOR = { name: 'fake', position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, scaleFactor: 1 };
const WINDOW_QUERIES: Record<string, unknown> = {
  scaleFactor: 1,
  innerPosition: { x: 0, y: 0 },
  outerPosition: { x: 0, y: 0 },
  innerSize: { width: 1200, height: 800 },
  outerSize: { width: 1200, height: 800 },
  isFullscreen: false,
  isMinimized: false,
  isMaximized: false,
  isFocused: true,
  isDecorated: true,
  isResizable: true,
  isMaximizable: true,
  isMinimizable: true,
  isClosable: true,
  isVisible: true,
  title: 'KESTROVANE',
  currentMonitor: FAKE_MONITOR,
  primaryMonitor: FAKE_MONITOR,
  availableMonitors: [FAKE_MONITOR],
  theme: 'light',
};

/** A refusal or failure answered to the page as { ok: false, error }. */
class Refusal extends Error {}

// The C library's texts where libuv words them differently (Node has no strerror).
const STRERROR: Record<string, string> = { EEXIST: 'File exists', EISDIR: 'Is a directory' };

/** The same form as the real host: "path: <path>: <message> (os error N)". */
function osFailure(path: string, err: unknown): Refusal {
  const e = err as NodeJS.ErrnoException;
  if (typeof e.errno !== 'number') return new Refusal(`path: ${path}: ${String(err)}`);
  const uv = getSystemErrorMap().get(e.errno)?.[1] ?? 'unknown error';
  const text = STRERROR[e.code ?? ''] ?? uv[0].toUpperCase() + uv.slice(1);
  return new Refusal(`path: ${path}: ${text} (os error ${-e.errno})`);
}

const TYPE_WORDS = { string: 'a text', boolean: 'true or false', number: 'a whole number' } as const;

/** A named argument of the request `where` ("fs.readFile"), of the given type. */
function argOf<T>(args: Record<string, unknown>, name: string, type: keyof typeof TYPE_WORDS, where: string): T {
  const value = args[name];
  if (value === undefined || value === null) throw new Refusal(`missing argument \`${name}\` for \`${where}\``);
  if (typeof value !== type || (type === 'number' && !Number.isInteger(value))) {
    throw new Refusal(`argument \`${name}\` for \`${where}\` must be ${TYPE_WORDS[type]}`);
  }
  return value as T;
}

/** An optional argument: absent (or null) gives `fallback`, a mistyped one is refused. */
function optionalArg<T>(
  args: Record<string, unknown>,
  name: string,
  type: keyof typeof TYPE_WORDS,
  where: string,
  fallback: T,
): T {
  return args[name] === undefined || args[name] === null ? fallback : argOf<T>(args, name, type, where);
}

/** Lexical form for the opener rule, as the real host compares: "a//b/" and "a/b" are one path. */
function comparable(path: string): string {
  const text = posix.normalize(path);
  return text.length > 1 ? text.replace(/\/+$/, '') : text;
}

/** The dialog filters: a list of {name, extensions}, each extension list required. */
function checkFilters(args: Record<string, unknown>, where: string): void {
  const filters = args.filters;
  if (filters === undefined || filters === null) return;
  const shape = `argument \`filters\` for \`${where}\` must be a list of {name, extensions}`;
  if (!Array.isArray(filters)) throw new Refusal(shape);
  for (const f of filters) {
    if (typeof f !== 'object' || f === null || Array.isArray(f)) throw new Refusal(shape);
    const extensions = (f as Record<string, unknown>).extensions;
    if (extensions === undefined || extensions === null) {
      throw new Refusal(`missing argument \`extensions\` for \`${where}\``);
    }
    if (!Array.isArray(extensions) || !extensions.every((e) => typeof e === 'string')) {
      throw new Refusal(`argument \`extensions\` for \`${where}\` must be a list of texts`);
    }
  }
}

/** A text argument that the system's calls would cut at a NUL character. */
function withoutNul(args: Record<string, unknown>, name: string, where: string): string {
  const text = argOf<string>(args, name, 'string', where);
  if (text.includes('\0')) throw new Refusal(`argument \`${name}\` for \`${where}\` holds a NUL character`);
  return text;
}

/** A file-system path argument: refused with NUL, with ".." components, and when not absolute. */
function fsPath(args: Record<string, unknown>, where: string, name = 'path'): string {
  const path = withoutNul(args, name, where);
  if (path.split(/[\\/]/).includes('..')) throw new Refusal(TRAVERSAL);
  if (!posix.isAbsolute(path)) throw new Refusal(`the path \`${path}\` is not absolute`);
  return path;
}

const unknownOperation = (module: string, op: string): Refusal =>
  new Refusal(`\`${op}\` is not an operation of module \`${module}\``);

const token = (): string => randomBytes(16).toString('hex');

/** With the u flag, a surrogate code unit matches only when it is not half of a pair. */
const LONE_SURROGATE = /[\uD800-\uDFFF]/u;

/** The real host's refusal of a request as a whole (its texts nested too deep, not valid Unicode, fields mistyped). */
function requestProblem(request: Record<string, unknown>): string | null {
  let deepest = 0;
  let wellFormed = true;
  const walk = (value: unknown, depth: number): void => {
    if (typeof value === 'string') wellFormed &&= !LONE_SURROGATE.test(value);
    if (typeof value !== 'object' || value === null) return;
    deepest = Math.max(deepest, depth);
    if (deepest > 64) return;
    for (const [k, v] of Object.entries(value)) {
      wellFormed &&= !LONE_SURROGATE.test(k);
      walk(v, depth + 1);
    }
  };
  walk(request, 1);
  if (deepest > 64) return 'the request is nested deeper than 64 levels';
  if (!wellFormed) return 'the request holds a text that is not valid Unicode';
  for (const field of ['module', 'op'] as const) {
    const v = request[field];
    if (v !== undefined && v !== null && typeof v !== 'string') return `the request's \`${field}\` must be a text`;
  }
  const args = request.args;
  if (args !== undefined && args !== null && (typeof args !== 'object' || Array.isArray(args))) {
    return "the request's `args` must be an object";
  }
  return null;
}

export async function installFakeHost(page: Page, opts: FakeHostOptions = {}): Promise<FakeHost> {
  const ownRoot = opts.root === undefined;
  const root = opts.root ?? (await mkdtemp(posix.join(tmpdir(), 'kestrovane-fakehost-')));
  const key = opts.key ?? randomBytes(16).toString('hex');
  const dataDir = posix.join(root, 'data', IDENTIFIER) + '/';
  const downloads = new Map<string, Buffer>();
  const uploads = new Map<string, Buffer>();
  // Files the page wrote or read through the whole-file services (the opener rule).
  const touched = new Set<string>();
  // The page's listeners: id -> event name. Only "close-requested" changes what the host does.
  const listeners = new Map<number, string>();
  let nextListener = 1;
  const closeListenerIds = (): number[] =>
    [...listeners].filter(([, event]) => event === 'close-requested').map(([id]) => id);
  async function deliver(event: string, payload: unknown): Promise<void> {
    for (const [id, name] of listeners) {
      if (name !== event) continue;
      const detail = JSON.stringify({ event, id, payload });
      await page.evaluate((d) => document.dispatchEvent(new CustomEvent('kestrovane:event', { detail: d })), detail);
    }
  }

  const state = {
    root,
    key,
    dataDir,
    path: (...parts: string[]) => posix.join(root, ...parts),
    dialogs: {
      ask: [...(opts.dialogs?.ask ?? [])],
      open: [...(opts.dialogs?.open ?? [])],
      save: [...(opts.dialogs?.save ?? [])],
    },
    defaults: { ask: false, open: null, save: null, ...opts.defaults } as DialogDefaults,
    dialogLog: [] as { op: string; args: Record<string, unknown> }[],
    calls: [] as HostCall[],
    dropped: [] as string[],
    focusCount: 0,
    closeCount: 0,
    closed: false,
    opened: [] as string[],
    get closeListeners() {
      return closeListenerIds();
    },
    async fireCloseRequest(): Promise<'page' | 'closed'> {
      if (closeListenerIds().length === 0) {
        state.closed = true;
        return 'closed';
      }
      await deliver('close-requested', null);
      return 'page';
    },
    async dispose() {
      if (ownRoot) await rm(root, { recursive: true, force: true });
    },
  };

  /** Logs the dialog and answers from its queue (confirm shares the ask queue). */
  function dialog(op: string, queueName: keyof DialogQueues, args: Record<string, unknown>): unknown {
    state.dialogLog.push({ op, args });
    const queue: unknown[] = state.dialogs[queueName];
    return queue.length > 0 ? queue.shift() : state.defaults[queueName];
  }

  const isFolderOfTouched = (path: string): boolean =>
    [...touched].some((file) => (file.slice(0, file.lastIndexOf('/')) || '/') === path);

  async function fsService(op: string, args: Record<string, unknown>): Promise<unknown> {
    const where = `fs.${op}`;
    switch (op) {
      case 'readFile': {
        const path = fsPath(args, where);
        const bytes = await readFile(path).catch((e: unknown) => Promise.reject(osFailure(path, e)));
        touched.add(comparable(path));
        const t = token();
        downloads.set(t, bytes);
        setTimeout(() => downloads.delete(t), 60_000).unref();
        return { bulk: t };
      }
      case 'readTextFile': {
        const path = fsPath(args, where);
        const text = await readFile(path, 'utf8').catch((e: unknown) => Promise.reject(osFailure(path, e)));
        touched.add(comparable(path));
        return text;
      }
      case 'writeFile': {
        const path = fsPath(args, where);
        const t = argOf<string>(args, 'bulk', 'string', where);
        const bytes = uploads.get(t);
        if (bytes === undefined) throw new Refusal(`the bulk token \`${t}\` is unknown, used or expired`);
        uploads.delete(t);
        await writeFile(path, bytes).catch((e: unknown) => Promise.reject(osFailure(path, e)));
        touched.add(comparable(path));
        return null;
      }
      case 'readDir': {
        const path = fsPath(args, where);
        const entries: Dirent[] = await readdir(path, { withFileTypes: true }).catch((e: unknown) =>
          Promise.reject(osFailure(path, e)),
        );
        return entries.map((d) => ({
          name: d.name,
          isDirectory: d.isDirectory(),
          isFile: d.isFile(),
          isSymlink: d.isSymbolicLink(),
        }));
      }
      case 'mkdir': {
        const path = fsPath(args, where);
        const recursive = optionalArg<boolean>(args, 'recursive', 'boolean', where, false);
        await mkdir(path, { recursive }).catch((e: unknown) => Promise.reject(osFailure(path, e)));
        return null;
      }
      case 'rename': {
        const from = fsPath(args, where, 'oldPath');
        const to = fsPath(args, where, 'newPath');
        await rename(from, to).catch((e: unknown) => Promise.reject(osFailure(from, e)));
        return null;
      }
      case 'exists': {
        const path = fsPath(args, where);
        return access(path, constants.F_OK).then(
          () => true,
          () => false,
        );
      }
    }
    throw unknownOperation('fs', op);
  }

  function pathService(op: string, args: Record<string, unknown>): unknown {
    const where = `path.${op}`;
    const text = (name: string) => argOf<string>(args, name, 'string', where);
    switch (op) {
      case 'resolveDirectory': {
        const directory = text('directory');
        const rel = optionalArg<string>(args, 'path', 'string', where, '');
        const base: Record<string, string> = {
          appLocalData: dataDir,
          appData: posix.join(root, 'data', IDENTIFIER) + '/',
          appConfig: posix.join(root, 'config', IDENTIFIER) + '/',
          home: posix.join(root, 'home') + '/',
          temp: posix.join(root, 'tmp') + '/',
        };
        if (!(directory in base)) throw new Refusal(`unknown base folder \`${directory}\``);
        return base[directory] + rel; // every base ends with the separator, as the real host's answer
      }
      case 'join':
      case 'resolve': {
        const paths = args.paths;
        if (!Array.isArray(paths) || !paths.every((p) => typeof p === 'string')) {
          throw new Refusal(`argument \`paths\` for \`${where}\` must be a list of texts`);
        }
        return comparable(op === 'join' ? posix.join(...paths) : posix.resolve(root, ...paths));
      }
      case 'normalize':
        return comparable(text('path'));
      case 'dirname': {
        const path = text('path');
        const trimmed = comparable(path);
        if (trimmed === '/' || !trimmed.includes('/')) throw new Refusal(`the path \`${path}\` has no parent folder`);
        return posix.dirname(trimmed);
      }
      case 'extname': {
        const path = text('path');
        const ext = posix.extname(comparable(path));
        if (ext.length < 2) throw new Refusal(`the path \`${path}\` has no extension`);
        return ext.slice(1);
      }
      case 'basename': {
        const path = text('path');
        const ext = optionalArg<string>(args, 'ext', 'string', where, '');
        const name = posix.basename(comparable(path));
        if (name === '') throw new Refusal(`the path \`${path}\` has no base name`);
        return ext !== '' && name.length > ext.length && name.endsWith(ext) ? name.slice(0, -ext.length) : name;
      }
      case 'isAbsolute':
        return posix.isAbsolute(text('path'));
    }
    throw unknownOperation('path', op);
  }

  function windowService(op: string, args: Record<string, unknown>): unknown {
    const where = `window.${op}`;
    if (!(op in WINDOW_QUERIES) && !['setFocus', 'close', 'setTitle', 'toggleDevtools'].includes(op)) {
      throw unknownOperation('window', op);
    }
    const label = optionalArg<string>(args, 'label', 'string', where, 'main');
    if (label !== 'main') throw new Refusal(`window \`${label}\` not found`);
    if (op in WINDOW_QUERIES) return WINDOW_QUERIES[op];
    switch (op) {
      case 'setFocus':
        state.focusCount++;
        break;
      case 'close':
        state.closeCount++;
        state.closed = true;
        break;
      case 'setTitle':
        argOf<string>(args, 'title', 'string', where);
        break;
    }
    return null;
  }

  async function perform(module: string, op: string, args: Record<string, unknown>): Promise<unknown> {
    if (DISABLED_MODULES.has(module)) throw new Refusal(`module \`${module}\` is not enabled`);
    if (REFUSED[module]?.includes(op)) throw new Refusal(`\`${module}.${op}\` is not allowed`);
    switch (module) {
      case 'dialog':
        if (op === 'ask' || op === 'confirm' || op === 'message') {
          argOf<string>(args, 'message', 'string', `dialog.${op}`);
          if (op === 'message') {
            state.dialogLog.push({ op, args });
            return null;
          }
          return dialog(op, 'ask', args);
        }
        if (op === 'open' || op === 'save') {
          checkFilters(args, `dialog.${op}`);
          return dialog(op, op, args);
        }
        break;
      case 'fs':
        return fsService(op, args);
      case 'path':
        return pathService(op, args);
      case 'window':
        return windowService(op, args);
      case 'event':
        if (op === 'listen') {
          const event = argOf<string>(args, 'event', 'string', 'event.listen');
          const label = optionalArg<string>(args, 'label', 'string', 'event.listen', 'main');
          const id = nextListener++;
          if (label === 'main') listeners.set(id, event);
          return id;
        }
        if (op === 'unlisten') {
          listeners.delete(argOf<number>(args, 'id', 'number', 'event.unlisten'));
          return null;
        }
        if (op === 'emit') {
          await deliver(argOf<string>(args, 'event', 'string', 'event.emit'), args.payload ?? null);
          return null;
        }
        break;
      case 'app':
        if (op === 'getName') return 'KESTROVANE';
        if (op === 'getVersion') return '0.1.0';
        if (op === 'getShellVersion') return 'fake';
        break;
      case 'shell':
        if (op === 'open') {
          const path = withoutNul(args, 'path', 'shell.open');
          if (args.with !== undefined && args.with !== null) {
            throw new Refusal('`shell.open` with a named program is not allowed');
          }
          const admitted =
            OPENER_PATTERN.test(path) ||
            (path !== '' && (touched.has(comparable(path)) || isFolderOfTouched(comparable(path))));
          if (!admitted) {
            throw new Refusal(
              `the path \`${path}\` failed the opener's pattern ${OPENER_PATTERN.source} ` +
                'and is no file or folder that the page wrote or read in this run',
            );
          }
          state.opened.push(path);
          return null;
        }
        break;
      case 'notification':
        if (op === 'requestPermission') return 'denied';
        if (op === 'isPermissionGranted') return false;
        break;
      default:
        throw new Refusal('not implemented');
    }
    throw unknownOperation(module, op);
  }

  /** One request text in, one answer text out (null: dropped, no answer). */
  async function answer(text: string): Promise<string | null> {
    let request: { key?: unknown; id?: unknown; module?: unknown; op?: unknown; args?: unknown };
    try {
      request = JSON.parse(text);
    } catch {
      state.dropped.push(text);
      return null;
    }
    if (request.key !== key || typeof request.id !== 'number') {
      state.dropped.push(text);
      return null;
    }
    const id = request.id;
    const problem = requestProblem(request);
    if (problem !== null) return JSON.stringify({ id, ok: false, error: problem });
    const module = String(request.module ?? '');
    const op = String(request.op ?? '');
    const args =
      typeof request.args === 'object' && request.args !== null ? (request.args as Record<string, unknown>) : {};
    state.calls.push({ module, op, args });
    try {
      return JSON.stringify({ id, ok: true, value: (await perform(module, op, args)) ?? null });
    } catch (err) {
      if (!(err instanceof Refusal)) throw err;
      return JSON.stringify({ id, ok: false, error: err.message });
    }
  }

  async function bulk(route: Route): Promise<void> {
    const req = route.request();
    const name = new URL(req.url()).pathname.slice('/__bulk/'.length);
    if (name === 'upload') {
      if (req.method() !== 'POST') {
        return route.fulfill({ status: 405, contentType: 'text/plain', body: 'upload with POST' });
      }
      if (req.headers()['x-kestrovane-key'] !== key) {
        return route.fulfill({ status: 403, contentType: 'text/plain', body: 'wrong key' });
      }
      const t = token();
      uploads.set(t, req.postDataBuffer() ?? Buffer.alloc(0));
      return route.fulfill({ status: 200, contentType: 'text/plain', body: t });
    }
    const bytes = req.method() === 'GET' ? downloads.get(name) : undefined;
    if (bytes === undefined) {
      return route.fulfill({ status: 404, contentType: 'text/plain', body: 'unknown, used or expired bulk token' });
    }
    downloads.delete(name);
    return route.fulfill({ status: 200, contentType: 'application/octet-stream', body: bytes });
  }

  await page.exposeBinding(BINDING, (_source, text: string) => answer(text));
  await page.route('**/__bulk/**', bulk);
  await page.addInitScript(
    ({ key: k, binding, ended }) => {
      if (window !== window.top) return;
      const w = window as unknown as Record<string, unknown>;
      w.__KESTROVANE__ = Object.freeze(
        ended ? { key: k, label: 'main', webProcessEnded: true } : { key: k, label: 'main' },
      );
      document.addEventListener('kestrovane:request', (e) => {
        const send = w[binding] as (text: string) => Promise<string | null>;
        void send(String((e as CustomEvent<unknown>).detail)).then((reply) => {
          if (reply !== null) document.dispatchEvent(new CustomEvent('kestrovane:response', { detail: reply }));
        });
      });
    },
    { key, binding: BINDING, ended: opts.webProcessEnded === true },
  );
  return state;
}
