/**
 * The click handlers of a dialog's veil. A click closes the dialog only when
 * both its press and its release were on the veil itself: a text selection or
 * a slider drag begun inside the box and released over the veil makes a click
 * on the veil too, and must not throw the dialog away.
 */
export interface VeilHandlers {
  onpointerdown(event: PointerEvent): void;
  onpointerup(event: PointerEvent): void;
  onclick(event: MouseEvent): void;
}

export function veilHandlers(close: () => void): VeilHandlers {
  let pressed = false;
  let released = false;
  const onVeil = (event: Event) => event.target === event.currentTarget;
  return {
    onpointerdown: (event) => {
      pressed = onVeil(event);
    },
    onpointerup: (event) => {
      released = onVeil(event);
    },
    onclick: (event) => {
      if (onVeil(event) && pressed && released) close();
      pressed = released = false;
    },
  };
}
