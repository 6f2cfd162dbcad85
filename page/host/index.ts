// The page's own client for host services. Everything else in the page calls
// these typed functions; the wire form lives only here (docs/bridge.md).
// Every failure rejects with HostError, whose message is the host's error text.
import { domTransport, type FileBytes, type Transport } from './transport';
import { CLOSE_REQUESTED, HostError, type HostEvent } from './wire';
import type { ByteSource } from '../model/bytes';

export { HostError } from './wire';
export type { FileBytes, Transport } from './transport';
export type { HostEvent } from './wire';
export type { ByteSource } from '../model/bytes';

export interface FileFilter {
  name: string;
  /** Extensions without dots; "*" for all files. */
  extensions: string[];
}

export type DialogKind = 'warning' | 'info';

/** A yes/no question's title and the kind of icon it shows. */
export interface AskOptions {
  title: string;
  kind: DialogKind;
}

export interface CloseRequestEvent {
  /** Keeps the window open; the handler then closes it itself once decided. */
  preventDefault(): void;
}

let transport: Transport = domTransport();

/** Replaces the transport (tests); the default is the DOM-event bridge. */
export function setTransport(t: Transport): void {
  transport = t;
}

function unexpected(what: string, value: unknown): HostError {
  return new HostError(`unexpected answer to ${what}: ${JSON.stringify(value) ?? String(value)}`);
}

async function callBoolean(module: string, op: string, args: Record<string, unknown>): Promise<boolean> {
  const value = await transport.call(module, op, args);
  if (typeof value !== 'boolean') throw unexpected(`${module}.${op}`, value);
  return value;
}

async function callString(module: string, op: string, args: Record<string, unknown>): Promise<string> {
  const value = await transport.call(module, op, args);
  if (typeof value !== 'string') throw unexpected(`${module}.${op}`, value);
  return value;
}

/** A dialog's path, or null when cancelled; with `listIsNone`, a list of paths counts as cancelled too. */
async function callPath(
  module: string,
  op: string,
  args: Record<string, unknown>,
  listIsNone = false,
): Promise<string | null> {
  const value = await transport.call(module, op, args);
  if (listIsNone && Array.isArray(value)) return null;
  if (value !== null && typeof value !== 'string') throw unexpected(`${module}.${op}`, value);
  return value;
}

async function callVoid(module: string, op: string, args: Record<string, unknown>): Promise<void> {
  await transport.call(module, op, args);
}

/** A native yes/no question; true for Yes. */
export function ask(message: string, opts: AskOptions): Promise<boolean> {
  return callBoolean('dialog', 'ask', {
    message,
    title: opts.title,
    kind: opts.kind,
    okLabel: 'Yes',
    cancelLabel: 'No',
  });
}

/** The system's open dialog for one file; null when cancelled, and when it answers with a list of paths. */
export function openDialog(opts: { filters: FileFilter[] }): Promise<string | null> {
  return callPath('dialog', 'open', { filters: opts.filters, multiple: false, directory: false }, true);
}

/** The system's save dialog, proposing `defaultPath` (a file name); null when cancelled. */
export function saveDialog(opts: { filters: FileFilter[]; defaultPath?: string }): Promise<string | null> {
  const args: Record<string, unknown> = { filters: opts.filters };
  if (opts.defaultPath !== undefined) args.defaultPath = opts.defaultPath;
  return callPath('dialog', 'save', args);
}

/** The download token under which the host keeps the whole file read. */
async function readToken(path: string): Promise<string> {
  const value = await transport.call('fs', 'readFile', { path });
  const bulk = (value as { bulk?: unknown } | null)?.bulk;
  if (typeof bulk !== 'string') throw unexpected('fs.readFile', value);
  return bulk;
}

/** The whole file's bytes. */
export async function readFile(path: string): Promise<Uint8Array> {
  return transport.download(await readToken(path));
}

/** The whole file, read where needed: the host hands it over at once, the page reads the ranges it uses. */
export async function readFileSource(path: string): Promise<ByteSource> {
  return transport.downloadSource(await readToken(path));
}

/** The whole file as UTF-8 text. */
export function readTextFile(path: string): Promise<string> {
  return callString('fs', 'readTextFile', { path });
}

/** Creates the file or replaces its whole content (the parts one after the other); its folder must exist. */
export async function writeFile(path: string, bytes: FileBytes): Promise<void> {
  const bulk = await transport.upload(bytes);
  await callVoid('fs', 'writeFile', { path, bulk });
}

/** Creates a folder (and with `recursive` its missing parents; an existing folder is then no error). */
export function createDir(path: string, opts?: { recursive?: boolean }): Promise<void> {
  return callVoid('fs', 'mkdir', { path, recursive: opts?.recursive ?? false });
}

export function exists(path: string): Promise<boolean> {
  return callBoolean('fs', 'exists', { path });
}

/** The program's local data folder, ending with a separator so a file name can follow directly. */
export function localDataDir(): Promise<string> {
  return callString('path', 'resolveDirectory', { directory: 'appLocalData', path: '' });
}

/** Brings the page's window to the front with the keyboard focus. */
export function focusWindow(): Promise<void> {
  return callVoid('window', 'setFocus', { label: transport.windowLabel() });
}

/** Closes the page's window at once, without a close request. */
export function closeWindow(): Promise<void> {
  return callVoid('window', 'close', { label: transport.windowLabel() });
}

/** Whether the host reloaded this page after the previous page's web process ended (a crash, for one). */
export function webProcessEnded(): boolean {
  return transport.webProcessEnded();
}

/** Opens an address, or a file or folder the page wrote or read in this run, with the system. */
export function openWithSystem(path: string): Promise<void> {
  return callVoid('shell', 'open', { path });
}

async function handleCloseRequest(handler: (event: CloseRequestEvent) => void | Promise<void>): Promise<void> {
  let prevented = false;
  try {
    await handler({ preventDefault: () => (prevented = true) });
  } catch (err) {
    // A failed handler must not throw away unsaved work: the window stays open.
    console.error('[Close] close request handler failed:', err);
    return;
  }
  if (prevented) return;
  await closeWindow().catch((err: unknown) => console.error('[Close] could not close the window:', err));
}

/**
 * Listens for the user's close requests of the page's window. While a listener
 * is registered the host keeps the window open and hands each request here; the
 * handler runs and, unless it called preventDefault, the window is closed.
 * Resolves with the function that removes the listener.
 */
export async function onCloseRequested(
  handler: (event: CloseRequestEvent) => void | Promise<void>,
): Promise<() => void> {
  const t = transport;
  let listenerId: number | null = null;
  // The host may hand over a request before the answer with our listener id arrives.
  const early: HostEvent[] = [];
  const deliver = (event: HostEvent): void => {
    if (event.event !== CLOSE_REQUESTED) return;
    if (listenerId === null) early.push(event);
    else if (event.id === listenerId) void handleCloseRequest(handler);
  };
  const unsubscribe = t.onEvent(deliver);
  try {
    const id = await t.call('event', 'listen', { event: CLOSE_REQUESTED, label: t.windowLabel() });
    if (typeof id !== 'number') throw unexpected('event.listen', id);
    listenerId = id;
  } catch (err) {
    unsubscribe();
    throw err;
  }
  early.splice(0).forEach(deliver);
  return () => {
    unsubscribe();
    t.call('event', 'unlisten', { id: listenerId }).catch((err: unknown) =>
      console.error('[Close] could not remove the close listener:', err),
    );
  };
}
