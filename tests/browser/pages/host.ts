// Puts the page's host client on window, with a few helpers, for host-client.test.ts.
import * as host from '../../../page/host';

/** Deterministic bytes (a small linear congruential sequence), the same as the test's. */
function testBytes(length: number, seed: number): Uint8Array {
  const out = new Uint8Array(length);
  let x = seed >>> 0;
  for (let i = 0; i < length; i++) {
    x = (Math.imul(x, 1664525) + 1013904223) >>> 0;
    out[i] = x >>> 24;
  }
  return out;
}

async function sha256(bytes: Uint8Array): Promise<string> {
  const digest = await crypto.subtle.digest('SHA-256', bytes as Uint8Array<ArrayBuffer>);
  return [...new Uint8Array(digest)].map((b) => b.toString(16).padStart(2, '0')).join('');
}

/** Runs a call and reports how it ended, so that rejections can be compared across the page boundary. */
async function outcome(call: () => Promise<unknown>): Promise<{ value?: unknown; hostError?: string; other?: string }> {
  try {
    const value = await call();
    return { value: value instanceof Uint8Array ? Array.from(value) : (value ?? null) };
  } catch (err) {
    if (err instanceof host.HostError) return { hostError: err.message };
    return { other: String(err) };
  }
}

/** The close requests the page's handler saw. */
const closeRequests: number[] = [];

async function listenForClose(prevent: boolean): Promise<void> {
  await host.onCloseRequested((event) => {
    closeRequests.push(Date.now());
    if (prevent) event.preventDefault();
  });
}

const api = { host, testBytes, sha256, outcome, closeRequests, listenForClose };
declare global {
  interface Window {
    t: typeof api;
  }
}
window.t = api;
document.body.dataset.ready = 'yes';
