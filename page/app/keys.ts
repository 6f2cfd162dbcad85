// The keyboard: every key of the page reaches handleKeyDown first, on the
// window in the capture phase. It is a plain function of the event and the
// controller's state; the keys themselves come from the command list.
import { COMMANDS, type Command, type CommandController, type KeyBinding } from './commands';
import { isTyping, type FocusedElement } from './focus';

/** The members of a key-down event the handler reads. */
export type KeyEventLike = Pick<KeyboardEvent, 'key' | 'ctrlKey' | 'metaKey' | 'shiftKey' | 'preventDefault'>;

/** The controller state and operations the keys reach. */
export interface KeyController extends CommandController {
  runCommand(text: string): void;
  /** the element that has the keyboard focus, or null */
  focusedElement(): FocusedElement | null;
}

/** Whether the event is this binding's key with its modifiers. */
export function keyMatches(binding: KeyBinding, event: KeyEventLike): boolean {
  const same = binding.anyCase ? event.key.toLowerCase() === binding.key : event.key === binding.key;
  if (!same) return false;
  const ctrl = event.ctrlKey || event.metaKey;
  if (binding.mod === 'ctrl' && !ctrl) return false;
  if (binding.mod === 'ctrlKey' && !event.ctrlKey) return false;
  if (binding.mod === 'none' && ctrl) return false;
  if (binding.shift !== undefined && binding.shift !== event.shiftKey) return false;
  return true;
}

function boundKey(command: Command, event: KeyEventLike, typing: boolean): KeyBinding | undefined {
  return command.keys?.find((k) => keyMatches(k, event) && !(k.notWhileTyping && typing));
}

/**
 * The key table. While the palette is open only Escape and Enter act; while a
 * field takes the typing, only Ctrl and Command combinations do. Then the
 * commands are tried in the list's order: the palette, help and tool keys end
 * the handler, every other command whose key it is runs. The key always goes
 * on to the focused element; only its browser action may be cancelled.
 */
export function handleKeyDown(app: KeyController, event: KeyEventLike): void {
  if (app.commandPaletteOpen) {
    if (event.key === 'Escape') {
      app.commandPaletteOpen = false;
    } else if (event.key === 'Enter') {
      app.runCommand(app.commandInput);
      app.commandPaletteOpen = false;
    }
    return;
  }
  const typing = isTyping(app.focusedElement());
  if (typing && !event.ctrlKey && !event.metaKey) return;
  for (const command of COMMANDS) {
    if (!boundKey(command, event, typing)) continue;
    if (command.when && !command.when(app)) continue;
    if (command.preventDefault) event.preventDefault();
    (command.onKey ?? command.run)(app);
    if (command.final) return;
  }
}
