// The one list of commands: each command once, with its id, its label, the
// keys that run it, the palette phrases that run it and what it runs. The key
// handler (keys.ts), the command palette (palette.ts), the help sheet and the
// tool panel's tooltips all read this list, so a key can never be shown in one
// place and bound in another. The bodies of the edit commands are in
// editCommands.ts; flows built elsewhere are reached through the controller's
// own delegations.
import type { AskOptions } from '../host';
import type { SelfCheckResult, Shape, ToolId } from '../model';
import {
  cancelOrDeselect,
  copyShape,
  deleteSelected,
  duplicateSelected,
  pasteShape,
  selfCheckReport,
  setOpacity,
  undoKey,
} from './editCommands';

/** The canvas operations the keys and commands reach. */
export interface CommandCanvas {
  undo(): boolean;
  redo(): boolean;
  isAtSavedState(): boolean;
  cancelAreaSelection(): void;
  cancelDrawing(): void;
  finishPolygon(): void;
  undoLastPolygonPoint(): boolean;
  zoomToFit(): void;
  resetView(): void;
  zoomToLevel(factor: number): void;
  deleteShape(id: string): void;
  duplicateShape(shape: Shape, onDone?: () => void): void;
  selectShape(id: string): void;
  updateShape(id: string, changes: Partial<Shape>): void;
  clearAllShapes(): void;
  copySelection(): boolean;
  pasteShape(onPasted?: (id: string) => void): boolean;
  runGeometrySelfCheck(): SelfCheckResult | null | undefined;
}

/** The controller state and operations the keys and commands reach. */
export interface CommandController {
  readonly canvasEditor: CommandCanvas | null;
  currentTool: ToolId;
  selectedShape: Shape | null;
  showPropertiesPanel: boolean;
  isSelectingArea: boolean;
  isCalibrating: boolean;
  activePageIndex: number;
  commandPaletteOpen: boolean;
  commandInput: string;
  readonly commandInputEl: { focus(): void } | null;
  helpOpen: boolean;
  showToast(text: string): void;
  markDirty(): void;
  markSaved(): void;
  askAndRefocus(message: string, options: AskOptions): Promise<boolean>;
  wakePointerTracking(): void;
  /** a timeout that the controller's tear-down cancels */
  later(ms: number, run: () => unknown): void;
  startCalibration(): void;
  cancelCalibration(): void;
  newProject(): Promise<void>;
  openProject(): Promise<void>;
  saveProject(): Promise<void>;
  saveProjectAs(): Promise<void>;
  importFile(): Promise<void>;
  openPrintDialog(): Promise<void>;
  quickExportPDF(): Promise<void>;
  quickExportPNG(): Promise<void>;
  quickExportCSV(): Promise<void>;
  quickExportRegion(): Promise<void>;
  appendPage(): void;
  duplicatePage(index: number): void;
  removePage(index: number): Promise<void>;
  performUndo(): void;
  performRedo(): void;
  clearShapes(): Promise<void>;
}

/**
 * A key that runs a command. `key` is the event's key value, compared exactly
 * unless `anyCase`. `mod`: "ctrl" needs the Ctrl or the Command key, "ctrlKey"
 * the Ctrl key itself, "none" neither; absent, they are not looked at. `shift`
 * absent: Shift is not looked at.
 */
export interface KeyBinding {
  key: string;
  mod?: 'ctrl' | 'ctrlKey' | 'none';
  shift?: boolean;
  anyCase?: boolean;
  /** the key keeps its meaning in a text field: it acts only when no field has the focus */
  notWhileTyping?: boolean;
  /** bound, but left out of the help sheet and the tooltips */
  hidden?: boolean;
}

export type HelpSection = 'Tools' | 'File Operations' | 'Edit' | 'Command Palette';

export interface Command {
  id: string;
  /** what the command does, as the help sheet lists it */
  label: string;
  /** the tool a tool command chooses; its tooltip is its name with its key */
  tool?: { id: ToolId; name: string };
  keys?: readonly KeyBinding[];
  /** the key handler ends after this command's key (the palette, help and tool keys) */
  final?: boolean;
  /** the browser's own action for the key is cancelled */
  preventDefault?: boolean;
  /** the key acts only while this holds */
  when?: (app: CommandController) => boolean;
  /** what the key runs, where it differs from what the palette runs */
  onKey?: (app: CommandController) => void;
  /**
   * Palette phrases, words separated by one blank; "#" stands for a whole
   * number within `range`. Words after the phrase are ignored.
   */
  palette?: readonly string[];
  range?: readonly [number, number];
  /** the section of the help sheet that lists it */
  help?: HelpSection;
  /** the phrase the help sheet shows for a palette command */
  helpPhrase?: string;
  run: (app: CommandController, n?: number) => void;
}

/** The palette input's focus follows its opening this much later (it has to exist first). */
export const PALETTE_FOCUS_MS = 10;

const tool = (id: ToolId, name: string, key: string): Command => ({
  id: `tool.${id}`,
  label: `${name} Tool`,
  tool: { id, name },
  keys: [{ key, mod: 'none' }],
  final: true,
  help: 'Tools',
  run: (app) => {
    app.currentTool = id;
  },
});

const ctrl = (key: string, more: Partial<KeyBinding> = {}): KeyBinding => ({ key, mod: 'ctrl', ...more });

function openPalette(app: CommandController): void {
  app.commandPaletteOpen = true;
  app.commandInput = '';
  app.later(PALETTE_FOCUS_MS, () => app.commandInputEl?.focus());
}

/** In the order the key handler tries them, and within each help section in the order it lists them. */
export const COMMANDS: readonly Command[] = [
  {
    id: 'palette.open',
    label: 'Open the command palette',
    keys: [{ key: '/', mod: 'none' }],
    final: true,
    preventDefault: true,
    run: openPalette,
  },
  {
    id: 'help.open',
    label: 'Keyboard Shortcuts & Commands',
    keys: [{ key: 'F1' }, { key: '/', mod: 'ctrlKey' }],
    final: true,
    preventDefault: true,
    run: (app) => {
      app.helpOpen = true;
    },
  },
  {
    id: 'help.close',
    label: 'Close the help',
    keys: [{ key: 'Escape' }],
    when: (app) => app.helpOpen,
    final: true,
    preventDefault: true,
    run: (app) => {
      app.helpOpen = false;
    },
  },
  tool('select', 'Select', 'v'),
  tool('line', 'Line', 'l'),
  tool('rectangle', 'Rectangle', 'r'),
  tool('circle', 'Circle', 'c'),
  tool('polygon', 'Polygon', 'p'),
  tool('freehand', 'Freehand', 'f'),
  tool('measure', 'Measure', 'm'),

  {
    id: 'file.new',
    label: 'New Project',
    keys: [ctrl('n')],
    preventDefault: true,
    palette: ['new'],
    help: 'File Operations',
    run: (app) => void app.newProject(),
  },
  {
    id: 'file.open',
    label: 'Open Project',
    keys: [ctrl('o')],
    preventDefault: true,
    help: 'File Operations',
    run: (app) => void app.openProject(),
  },
  {
    id: 'file.save',
    label: 'Save Project',
    keys: [ctrl('s', { shift: false })],
    preventDefault: true,
    help: 'File Operations',
    run: (app) => void app.saveProject(),
  },
  {
    id: 'file.saveAs',
    label: 'Save As',
    keys: [ctrl('s', { shift: true, anyCase: true })],
    preventDefault: true,
    help: 'File Operations',
    run: (app) => void app.saveProjectAs(),
  },
  {
    id: 'file.import',
    label: 'Import PDF/Image',
    keys: [ctrl('i')],
    preventDefault: true,
    help: 'File Operations',
    run: (app) => void app.importFile(),
  },
  {
    id: 'file.print',
    label: 'Print / Export',
    keys: [ctrl('p')],
    preventDefault: true,
    help: 'File Operations',
    run: (app) => void app.openPrintDialog(),
  },

  {
    id: 'edit.undo',
    label: 'Undo',
    keys: [ctrl('z', { shift: false, anyCase: true })],
    preventDefault: true,
    palette: ['undo'],
    help: 'Edit',
    onKey: undoKey,
    run: (app) => app.performUndo(),
  },
  {
    id: 'edit.redo',
    label: 'Redo',
    keys: [ctrl('z', { shift: true, anyCase: true }), ctrl('y', { shift: false, anyCase: true })],
    preventDefault: true,
    palette: ['redo'],
    help: 'Edit',
    run: (app) => app.performRedo(),
  },
  {
    id: 'edit.copy',
    label: 'Copy Shape',
    keys: [ctrl('c', { notWhileTyping: true })],
    preventDefault: true,
    help: 'Edit',
    run: copyShape,
  },
  {
    id: 'edit.paste',
    label: 'Paste Shape',
    keys: [ctrl('v', { notWhileTyping: true })],
    preventDefault: true,
    help: 'Edit',
    run: pasteShape,
  },
  {
    id: 'edit.duplicate',
    label: 'Duplicate Shape',
    keys: [ctrl('d')],
    preventDefault: true,
    help: 'Edit',
    run: duplicateSelected,
  },
  {
    id: 'edit.delete',
    label: 'Delete Shape',
    keys: [
      { key: 'Delete', notWhileTyping: true },
      { key: 'Backspace', notWhileTyping: true, hidden: true },
    ],
    when: (app) => app.selectedShape !== null,
    help: 'Edit',
    run: deleteSelected,
  },
  { id: 'edit.cancel', label: 'Cancel / Deselect', keys: [{ key: 'Escape' }], help: 'Edit', run: cancelOrDeselect },
  {
    id: 'polygon.finish',
    label: 'Finish the polygon',
    keys: [{ key: 'Enter' }],
    when: (app) => app.currentTool === 'polygon',
    run: (app) => app.canvasEditor?.finishPolygon(),
  },

  {
    id: 'calibrate',
    label: 'Start calibration',
    palette: ['calibrate', 'cal'],
    help: 'Command Palette',
    helpPhrase: 'calibrate',
    run: (app) => app.startCalibration(),
  },
  {
    id: 'export.pdf',
    label: 'Export as PDF',
    palette: ['export pdf'],
    help: 'Command Palette',
    helpPhrase: 'export pdf',
    run: (app) => void app.quickExportPDF(),
  },
  {
    id: 'export.png',
    label: 'Export as PNG',
    palette: ['export png'],
    help: 'Command Palette',
    helpPhrase: 'export png',
    run: (app) => void app.quickExportPNG(),
  },
  {
    id: 'export.csv',
    label: 'Export measurements',
    palette: ['export csv'],
    help: 'Command Palette',
    helpPhrase: 'export csv',
    run: (app) => void app.quickExportCSV(),
  },
  {
    id: 'export.region',
    label: 'Export the shapes\u2019 region as PNG',
    palette: ['export region'],
    run: (app) => void app.quickExportRegion(),
  },
  {
    id: 'zoom.fit',
    label: 'Fit to screen',
    palette: ['zoom fit'],
    help: 'Command Palette',
    helpPhrase: 'zoom fit',
    run: (app) => app.canvasEditor?.zoomToFit(),
  },
  {
    id: 'zoom.reset',
    label: 'Reset zoom to 100%',
    palette: ['zoom reset', 'zoom 100'],
    help: 'Command Palette',
    helpPhrase: 'zoom 100',
    run: (app) => app.canvasEditor?.resetView(),
  },
  {
    id: 'zoom.level',
    label: 'Zoom to a level in percent',
    palette: ['zoom #'],
    range: [10, 500],
    run: (app, n = 100) => app.canvasEditor?.zoomToLevel(n / 100),
  },
  {
    id: 'opacity',
    label: 'Set shape opacity (0-100)',
    palette: ['opacity #'],
    range: [0, 100],
    help: 'Command Palette',
    helpPhrase: 'opacity 50',
    run: setOpacity,
  },
  { id: 'clear', label: 'Clear all shapes on this page', palette: ['clear'], run: (app) => void app.clearShapes() },
  { id: 'page.add', label: 'Add a page', palette: ['page add'], run: (app) => app.appendPage() },
  {
    id: 'page.duplicate',
    label: 'Duplicate the current page',
    palette: ['page dup', 'page duplicate'],
    run: (app) => app.duplicatePage(app.activePageIndex),
  },
  {
    id: 'page.delete',
    label: 'Delete the current page',
    palette: ['page del', 'page delete'],
    run: (app) => void app.removePage(app.activePageIndex),
  },
  { id: 'selfcheck', label: 'Geometry self-check', palette: ['selfcheck', 'check'], run: selfCheckReport },
];

/** The command with this id (the list's own ids only). */
export function commandById(id: string): Command {
  const command = COMMANDS.find((c) => c.id === id);
  if (!command) throw new Error(`no command ${id}`);
  return command;
}

const KEY_NAMES: Readonly<Record<string, string>> = { Escape: 'Esc' };

/** How a key is written for people: "V", "Ctrl+Shift+S", "Esc", "F1". */
export function keyText(binding: KeyBinding): string {
  const key = KEY_NAMES[binding.key] ?? (binding.key.length === 1 ? binding.key.toUpperCase() : binding.key);
  const mods = (binding.mod === 'ctrl' || binding.mod === 'ctrlKey' ? 'Ctrl+' : '') + (binding.shift ? 'Shift+' : '');
  return mods + key;
}

/** The keys of a command as the help sheet and the tooltips show them. */
export function shownKeys(command: Command): string[] {
  return (command.keys ?? []).filter((k) => !k.hidden).map(keyText);
}

/** The first key a command shows, as menus and tooltips name it ("Ctrl+S"). */
export function keyOf(id: string): string {
  return shownKeys(commandById(id))[0] ?? '';
}

/** The tool panel's tooltip of a tool: its name and its key, "Select (V)". */
export function toolTooltip(id: ToolId): string {
  const command = COMMANDS.find((c) => c.tool?.id === id);
  if (!command?.tool) return id;
  return `${command.tool.name} (${shownKeys(command).join(' / ')})`;
}
