// The tool panel's table: the seven tools in display order, with the tooltip
// that names each tool's key, read from the command list that binds the keys.
import type { ToolId } from '../model';
import { toolTooltip } from '../app/commands';

export interface ToolButton {
  id: ToolId;
  label: string;
  icon: string;
}

export const TOOL_BUTTONS: readonly ToolButton[] = [
  { id: 'select', label: toolTooltip('select'), icon: '↖' },
  { id: 'line', label: toolTooltip('line'), icon: '/' },
  { id: 'rectangle', label: toolTooltip('rectangle'), icon: '□' },
  { id: 'circle', label: toolTooltip('circle'), icon: '○' },
  { id: 'polygon', label: toolTooltip('polygon'), icon: '⬡' },
  { id: 'freehand', label: toolTooltip('freehand'), icon: '〰' },
  { id: 'measure', label: toolTooltip('measure'), icon: '∿' },
];
