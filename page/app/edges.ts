// The side panels open when the pointer reaches a window edge and close once it
// leaves them sideways. The close limits equal the panels' widths.

/** Distance from a window edge, in CSS pixels, within which a side panel opens. */
export const EDGE_ZONE = 20;
/** Width of the tool panel; it closes when the pointer goes further right. */
export const LEFT_PANEL_W = 200;
/** Width of the layer panel (the style sheet's --panel-width). */
export const RIGHT_PANEL_W = 280;

export interface PanelsOpen {
  left: boolean;
  right: boolean;
}

/**
 * The panels' open state after a pointer move to window x `x` in a window
 * `width` px wide. Only crossing a limit changes a panel; the vertical position
 * plays no part.
 */
export function panelsAfterMove(open: PanelsOpen, x: number, width: number): PanelsOpen {
  let { left, right } = open;
  if (!left && x <= EDGE_ZONE) left = true;
  else if (left && x > LEFT_PANEL_W) left = false;
  if (!right && x >= width - EDGE_ZONE) right = true;
  else if (right && x < width - RIGHT_PANEL_W) right = false;
  return { left, right };
}
