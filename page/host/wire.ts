// The wire form of the bridge between the page and the host, as docs/bridge.md
// writes it down. Only page/host/ reads or writes these shapes.

/** A failure answered by the host; the message is the host's own error text. */
export class HostError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'HostError';
  }
}

/** What the host puts on the page at document start. */
export interface BridgeStart {
  key: string;
  label: string;
  /** true when the host reloaded the page because the previous page's web process ended */
  webProcessEnded?: boolean;
}

/** One request, sent as JSON text in a "kestrovane:request" event. */
export interface WireRequest {
  key: string;
  id: number;
  module: string;
  op: string;
  args: Record<string, unknown>;
}

/** One answer, received as JSON text in a "kestrovane:response" event. */
export type WireAnswer = { id: number; ok: true; value: unknown } | { id: number; ok: false; error: string };

/** An event from the host, received as JSON text in a "kestrovane:event" event. */
export interface HostEvent {
  event: string;
  id: number;
  payload: unknown;
}

export const REQUEST_EVENT = 'kestrovane:request';
export const RESPONSE_EVENT = 'kestrovane:response';
export const HOST_EVENT = 'kestrovane:event';
export const BULK_PATH = '/__bulk/';
export const BULK_UPLOAD_PATH = '/__bulk/upload';
export const KEY_HEADER = 'X-Kestrovane-Key';
export const CLOSE_REQUESTED = 'close-requested';

function parseObject(text: unknown): Record<string, unknown> | null {
  if (typeof text !== 'string') return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value)
      ? (value as Record<string, unknown>)
      : null;
  } catch {
    return null;
  }
}

/** Reads an answer text; anything that is not a well-formed answer gives null. */
export function parseAnswer(text: unknown): WireAnswer | null {
  const o = parseObject(text);
  if (o === null || typeof o.id !== 'number') return null;
  if (o.ok === true) return { id: o.id, ok: true, value: o.value ?? null };
  if (o.ok === false) return { id: o.id, ok: false, error: String(o.error ?? 'unknown host error') };
  return null;
}

/** Reads an event text; anything that is not a well-formed event gives null. */
export function parseHostEvent(text: unknown): HostEvent | null {
  const o = parseObject(text);
  if (o === null || typeof o.event !== 'string' || typeof o.id !== 'number') return null;
  return { event: o.event, id: o.id, payload: o.payload ?? null };
}
