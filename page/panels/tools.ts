// The tool panel's table: the seven tools in display order with their icons.
// A button's tooltip names the tool's key, and the keys are the controller's:
// the controller hands the panel its buttons with the labels filled in.
import type { ToolId } from '../model';

export interface ToolButton {
  id: ToolId;
  /** the tooltip: the tool's name and its key, "Select (V)" */
  label: string;
  icon: string;
}

export const TOOL_ICONS: readonly Omit<ToolButton, 'label'>[] = [
  { id: 'select', icon: '↖' },
  { id: 'line', icon: '/' },
  { id: 'rectangle', icon: '□' },
  { id: 'circle', icon: '○' },
  { id: 'polygon', icon: '⬡' },
  { id: 'freehand', icon: '〰' },
  { id: 'measure', icon: '∿' },
];
