// The focus rules: whether a key would type into the focused element, and
// focus and pointer recovery. Native dialogs leave the web view without the
// keyboard focus and with its pointer tracking asleep; these helpers give both
// back. They take the document and the host's focus request as arguments, so a
// test can hand them fakes.
import type { AskOptions } from '../host';

/** What the typing test needs of the focused element. */
export interface FocusedElement {
  tagName: string;
  style?: { opacity?: string };
  getBoundingClientRect?(): { width: number };
  offsetWidth?: number;
}

/**
 * Whether a key would type into the focused element: an input of any type or a
 * text area that is visible (inline opacity not "0", more than 1 px wide).
 * A drop-down list, a button or the body never counts.
 */
export function isTyping(el: FocusedElement | null): boolean {
  if (!el) return false;
  const tag = el.tagName.toLowerCase();
  if (tag !== 'input' && tag !== 'textarea') return false;
  if (el.style?.opacity === '0') return false;
  const width = el.getBoundingClientRect ? el.getBoundingClientRect().width : (el.offsetWidth ?? 0);
  return width > 1;
}

/** The host services focus recovery and questions use. */
export interface FocusHost {
  ask(message: string, options: AskOptions): Promise<unknown>;
  focusWindow(): Promise<unknown>;
}

/** What the recovery needs of the controller. */
export interface FocusController {
  host: FocusHost;
  wakePointerTracking(): void;
  /** a timeout that the controller's tear-down cancels */
  later(ms: number, run: () => unknown): void;
}

/**
 * Nudges the web view back into tracking the pointer: a momentary full-window
 * layer forces a layout and hit-test refresh, and the body takes the focus,
 * unless a text field holds it: the wake-ups run again up to 500 ms after a
 * dialog and 100 ms after the window regains the focus, and taking the field's
 * focus then would drop what the user has begun to type there.
 */
export function wakePointerTracking(doc: Document): void {
  try {
    const body = doc.body;
    if (body.style.pointerEvents) body.style.pointerEvents = '';
    const layer = doc.createElement('div');
    layer.style.position = 'fixed';
    layer.style.inset = '0';
    layer.style.zIndex = '2147483647';
    body.appendChild(layer);
    void layer.offsetWidth;
    layer.remove();
    if (!isTyping(doc.activeElement as HTMLElement | null)) body.focus();
  } catch {
    // only a nudge; nothing depends on it
  }
}

/** Asks the host to focus the window; a failure leaves the focus where it is. */
export async function focusWindowQuietly(host: Pick<FocusHost, 'focusWindow'>): Promise<void> {
  try {
    await host.focusWindow();
  } catch {
    // the window keeps whatever focus it has
  }
}

/** After a native dialog: the window's focus, then the pointer wake-up at once, 150 ms and 500 ms later. */
export async function refocusAfterDialog(app: FocusController): Promise<void> {
  await focusWindowQuietly(app.host);
  app.wakePointerTracking();
  app.later(150, () => app.wakePointerTracking());
  app.later(500, () => app.wakePointerTracking());
}

/**
 * A yes/no question followed by the focus recovery; true only for Yes. A
 * failing question is passed on, without the focus recovery.
 */
export async function askAndRefocus(app: FocusController, message: string, options: AskOptions): Promise<boolean> {
  const answer = await app.host.ask(message, options);
  await refocusAfterDialog(app);
  return answer === true;
}

/** The question before a change the user confirms; a failing question counts as No and changes nothing. */
export async function askOrNo(
  app: { askAndRefocus(message: string, options: AskOptions): Promise<boolean> },
  message: string,
  options: AskOptions,
): Promise<boolean> {
  try {
    return await app.askAndRefocus(message, options);
  } catch (err) {
    console.warn('[App] Question failed:', err);
    return false;
  }
}
