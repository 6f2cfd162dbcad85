// The command palette's interpreter: a typed line chooses the command whose
// palette phrase it starts with (commands.ts lists the phrases), or is
// answered with a usage line or the unknown-command line. Opening the palette
// is a command of the table itself ("palette.open").
import { COMMANDS, type Command, type CommandController } from './commands';

/** The usage line of a command word whose second word chose nothing; null: no message. */
export const USAGE: Readonly<Record<string, string | null>> = {
  export: 'Usage: export pdf/png/csv',
  zoom: 'Usage: zoom fit | zoom 100 | zoom 150',
  page: 'Usage: page add | page dup | page del',
  opacity: null,
};

export function unknownCommandLine(text: string): string {
  return `Unknown command: /${text}. Try /zoom 150, /page add, /tags, /selfcheck`;
}

/** A whole number read from the start of a word: an optional sign and digits; the rest is ignored. */
export function wholeNumber(word: string | undefined): number | null {
  const match = /^[+-]?\d+/.exec(word ?? '');
  return match ? Number.parseInt(match[0], 10) : null;
}

/** The command a palette line chooses, with its number when its phrase takes one. */
export function paletteMatch(text: string): { command: Command; n?: number } | null {
  const words = text.toLowerCase().trim().split(' ');
  for (const command of COMMANDS) {
    for (const phrase of command.palette ?? []) {
      const parts = phrase.split(' ');
      let n: number | undefined;
      const fits = parts.every((part, i) => {
        if (part !== '#') return words[i] === part;
        const value = wholeNumber(words[i]);
        const [min, max] = command.range ?? [-Infinity, Infinity];
        if (value === null || value < min || value > max) return false;
        n = value;
        return true;
      });
      if (fits) return n === undefined ? { command } : { command, n };
    }
  }
  return null;
}

/** The palette's interpreter: runs the chosen command, or answers with a usage or unknown-command line. */
export function runCommand(app: CommandController, text: string): void {
  const match = paletteMatch(text);
  if (match) {
    match.command.run(app, match.n);
    return;
  }
  const first = text.toLowerCase().trim().split(' ')[0]!;
  if (Object.hasOwn(USAGE, first)) {
    const usage = USAGE[first];
    if (usage) app.showToast(usage);
    return;
  }
  app.showToast(unknownCommandLine(text));
}
