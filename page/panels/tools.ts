// The tool panel's table: the seven tools in display order, with the tooltip
// that names each tool's key (the keys themselves belong to the controller).
import type { ToolId } from '../model';

export interface ToolButton {
  id: ToolId;
  label: string;
  icon: string;
}

export const TOOL_BUTTONS: readonly ToolButton[] = [
  { id: 'select', label: 'Select (V)', icon: '↖' },
  { id: 'line', label: 'Line (L)', icon: '/' },
  { id: 'rectangle', label: 'Rectangle (R)', icon: '□' },
  { id: 'circle', label: 'Circle (C)', icon: '○' },
  { id: 'polygon', label: 'Polygon (P)', icon: '⬡' },
  { id: 'freehand', label: 'Freehand (F)', icon: '〰' },
  { id: 'measure', label: 'Measure (M)', icon: '∿' },
];
