// Focus and pointer recovery. Native dialogs leave the web view without the
// keyboard focus and with its pointer tracking asleep; these helpers give both
// back. They take the document and the host's focus request as arguments, so a
// test can hand them fakes.
import { isTyping } from './keys';

export type DialogKind = 'warning' | 'info';

export interface AskOptions {
  title: string;
  type: DialogKind;
}

/** The host services focus recovery and questions use. */
export interface FocusHost {
  ask(message: string, options: { title: string; kind: DialogKind }): Promise<unknown>;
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
  const answer = await app.host.ask(message, { title: options.title, kind: options.type });
  await refocusAfterDialog(app);
  return answer === true;
}
