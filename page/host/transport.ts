// The transport under the host functions, and its default: the DOM-event bridge.
//
// The host's relay listens for "kestrovane:request" on the document and answers
// with "kestrovane:response"; host events arrive as "kestrovane:event". File
// contents never become JSON: they go through the web process's bulk helper
// where the host provides one (in-memory files, no copying through a stream),
// and otherwise by same-origin fetches to /__bulk/.
import {
  BULK_PATH,
  BULK_UPLOAD_PATH,
  HOST_EVENT,
  HostError,
  KEY_HEADER,
  REQUEST_EVENT,
  RESPONSE_EVENT,
  parseAnswer,
  parseHostEvent,
  type BridgeStart,
  type HostEvent,
  type WireRequest,
} from './wire';
import { bytesSource, concatBytes, type ByteSource } from '../model/bytes';

export interface Transport {
  /** Sends one request; resolves with its value, rejects with HostError on an error answer. */
  call(module: string, op: string, args: Record<string, unknown>): Promise<unknown>;
  /** Fetches the bytes behind a download token (answered by fs.readFile). */
  download(token: string): Promise<Uint8Array>;
  /** The file behind a download token, read where needed (the whole file at once without the helper). */
  downloadSource(token: string): Promise<ByteSource>;
  /** Sends bytes (one part, or parts that follow each other) ahead of fs.writeFile; resolves with the upload token. */
  upload(bytes: FileBytes): Promise<string>;
  /** Subscribes to host events; returns the function that unsubscribes. */
  onEvent(listener: (event: HostEvent) => void): () => void;
  /** The label of the page's own window. */
  windowLabel(): string;
  /** Whether the host reloaded this page after the previous page's web process ended. */
  webProcessEnded(): boolean;
}

/** A file's bytes: one part, or parts written one after the other (so a caller need not join them). */
export type FileBytes = Uint8Array | readonly Uint8Array[];

/** The host's web-process helper for file contents; `done` gets (null, value) or (error text, null). */
interface NativeBulk {
  take(token: string, done: (error: string | null, bytes: ArrayBuffer | null) => void): void;
  /** The file kept in the web process and read a range at a time (a helper of an older build has none). */
  open?(token: string, done: (error: string | null, file: NativeFile | null) => void): void;
  put(key: string, bytes: FileBytes, done: (error: string | null, token: string | null) => void): void;
}

/** A file taken over by the helper: `read` gives a new ArrayBuffer of the range, or throws. */
interface NativeFile {
  readonly size: number;
  read(start: number, end: number): ArrayBuffer;
  close(): void;
}

declare global {
  var __KESTROVANE__: BridgeStart | undefined;
  var __kestrovaneBulk__: NativeBulk | undefined;
}

function nativeBulk(): NativeBulk | undefined {
  const bulk = globalThis.__kestrovaneBulk__;
  return typeof bulk?.take === 'function' && typeof bulk.put === 'function' ? bulk : undefined;
}

/** One call of the native helper as a promise; its refusal text becomes a HostError. */
function viaNative<T>(start: (done: (error: string | null, value: T | null) => void) => void): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    start((error, value) => {
      if (error !== null || value === null) reject(new HostError(error || 'file transfer failed'));
      else resolve(value);
    });
  });
}

function bridgeStart(): BridgeStart {
  const start = globalThis.__KESTROVANE__;
  if (start === undefined || typeof start.key !== 'string') {
    throw new HostError('the host bridge is not available');
  }
  return start;
}

async function bulkFailure(res: Response): Promise<HostError> {
  const text = await res.text().catch(() => '');
  return new HostError(text || `file transfer failed (HTTP ${res.status})`);
}

interface Pending {
  resolve(value: unknown): void;
  reject(error: HostError): void;
}

/** The bridge of docs/bridge.md: numbered requests, one pending promise per id. */
export function domTransport(): Transport {
  let nextId = 1;
  const pending = new Map<number, Pending>();
  const listeners = new Set<(event: HostEvent) => void>();
  let attached = false;

  // Listening starts with the first use, so that importing this module touches no document.
  function attach(): void {
    if (attached) return;
    attached = true;
    document.addEventListener(RESPONSE_EVENT, (e) => {
      const answer = parseAnswer((e as CustomEvent<unknown>).detail);
      if (answer === null) return;
      const waiting = pending.get(answer.id);
      if (waiting === undefined) return; // not ours, or answered already
      pending.delete(answer.id);
      if (answer.ok) waiting.resolve(answer.value);
      else waiting.reject(new HostError(answer.error));
    });
    document.addEventListener(HOST_EVENT, (e) => {
      const event = parseHostEvent((e as CustomEvent<unknown>).detail);
      if (event === null) return;
      for (const listener of [...listeners]) listener(event);
    });
  }

  return {
    call(module, op, args) {
      let start: BridgeStart;
      try {
        start = bridgeStart();
      } catch (err) {
        return Promise.reject(err);
      }
      attach();
      const id = nextId++;
      const request: WireRequest = { key: start.key, id, module, op, args };
      return new Promise<unknown>((resolve, reject) => {
        pending.set(id, { resolve, reject });
        document.dispatchEvent(new CustomEvent(REQUEST_EVENT, { detail: JSON.stringify(request) }));
      });
    },

    async download(token) {
      bridgeStart();
      const native = nativeBulk();
      if (native) return new Uint8Array(await viaNative<ArrayBuffer>((done) => native.take(token, done)));
      const res = await fetch(BULK_PATH + encodeURIComponent(token));
      if (!res.ok) throw await bulkFailure(res);
      return new Uint8Array(await res.arrayBuffer());
    },

    async downloadSource(token) {
      bridgeStart();
      const native = nativeBulk();
      if (typeof native?.open !== 'function') return bytesSource(await this.download(token));
      const file = await viaNative<NativeFile>((done) => native.open!(token, done));
      return {
        size: file.size,
        read: (start, end) => new Uint8Array(file.read(start, end)),
        close: () => file.close(),
      };
    },

    async upload(bytes) {
      const { key } = bridgeStart();
      const native = nativeBulk();
      if (native) return viaNative<string>((done) => native.put(key, bytes, done));
      const res = await fetch(BULK_UPLOAD_PATH, {
        method: 'POST',
        headers: { [KEY_HEADER]: key, 'Content-Type': 'application/octet-stream' },
        // one body: a request body of several parts (a Blob) is not seen by every engine's tools
        body: (bytes instanceof Uint8Array ? bytes : concatBytes(bytes)) as Uint8Array<ArrayBuffer>,
      });
      if (!res.ok) throw await bulkFailure(res);
      return (await res.text()).trim();
    },

    onEvent(listener) {
      attach();
      listeners.add(listener);
      return () => listeners.delete(listener);
    },

    windowLabel() {
      return bridgeStart().label;
    },

    webProcessEnded() {
      return globalThis.__KESTROVANE__?.webProcessEnded === true;
    },
  };
}
