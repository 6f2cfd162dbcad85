// What the panels show of the command table: the tool buttons, whose tooltips
// name each tool's key, and the key texts of the status bar. The panels take
// them as properties and never read the table themselves.
import { TOOL_ICONS, type ToolButton } from '../panels/tools';
import { STATUS_SHORTCUT_IDS, type StatusShortcuts } from '../panels/status';
import { keyOf, toolTooltip } from './commands';

export const TOOL_BUTTONS: readonly ToolButton[] = TOOL_ICONS.map(({ id, icon }) => ({
  id,
  label: toolTooltip(id),
  icon,
}));

export const STATUS_SHORTCUTS = Object.fromEntries(STATUS_SHORTCUT_IDS.map((id) => [id, keyOf(id)])) as StatusShortcuts;
