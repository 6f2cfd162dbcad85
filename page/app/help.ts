// The help sheet's content: the shortcut and palette sections are read from the
// command list, so the sheet shows exactly the keys and phrases that are bound;
// the layer panel's symbols and the drawing tips are fixed texts.
import { COMMANDS, commandById, shownKeys, type HelpSection } from './commands';

export interface HelpRow {
  /** key caps, shown side by side with a slash between them */
  keys?: string[];
  /** a palette phrase, in a code box */
  command?: string;
  /** a symbol or word of the layer panel */
  symbol?: string;
  description: string;
}

export interface HelpSectionView {
  heading: string;
  hint?: string;
  rows: HelpRow[];
}

const COMMAND_SECTIONS: readonly HelpSection[] = ['Tools', 'File Operations', 'Edit', 'Command Palette'];

const LAYER_ROWS: readonly HelpRow[] = [
  { symbol: '👁 Eye', description: 'Toggle visibility' },
  { symbol: '🔒 Lock', description: 'Lock/unlock shape' },
  { symbol: '▲ ▼', description: 'Reorder layers' },
  { symbol: '🗑', description: 'Delete shape' },
  { symbol: 'Click layer', description: 'Select on canvas' },
];

/** The five sections with rows, in the sheet's order (the drawing tips follow them). */
export function helpSections(): HelpSectionView[] {
  const sections: HelpSectionView[] = COMMAND_SECTIONS.map((heading) => ({
    heading,
    rows: COMMANDS.filter((c) => c.help === heading).map((c) =>
      heading === 'Command Palette'
        ? { command: c.helpPhrase ?? c.palette?.[0] ?? c.id, description: c.label }
        : { keys: shownKeys(c), description: c.label },
    ),
  }));
  const palette = sections.find((s) => s.heading === 'Command Palette')!;
  palette.hint = `(press ${shownKeys(commandById('palette.open')).join(' / ')} to open)`;
  sections.push({ heading: 'Layers Panel', rows: [...LAYER_ROWS] });
  return sections;
}

/** The polygon tip's key caps, read from the commands they run. */
export function polygonTipKeys(): { finish: string; undo: string; cancel: string } {
  return {
    finish: shownKeys(commandById('polygon.finish'))[0]!,
    undo: shownKeys(commandById('edit.undo'))[0]!,
    cancel: shownKeys(commandById('edit.cancel'))[0]!,
  };
}
