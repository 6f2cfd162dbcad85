// The outline text of a freehand shape: "M x y L x y L x y ...".
import type { CanvasPoint } from './types';

/**
 * The shortest decimal that reads back to `n`, in positional notation.
 * `String(n)` already picks the shortest round-trip digits but switches to
 * exponent notation below 1e-6 and from 1e21 up; those digits are moved into
 * place here so that every path parser reads the number. Negative zero is
 * written "0".
 */
export function shortestDecimal(n: number): string {
  const text = String(n);
  const e = text.indexOf('e');
  if (e < 0) return text;
  const negative = text.startsWith('-');
  const mantissa = text.slice(negative ? 1 : 0, e);
  const exponent = Number(text.slice(e + 1));
  const dot = mantissa.indexOf('.');
  const digits = dot < 0 ? mantissa : mantissa.slice(0, dot) + mantissa.slice(dot + 1);
  // Position of the decimal point counted from the start of `digits`.
  const point = (dot < 0 ? mantissa.length : dot) + exponent;
  let body: string;
  if (point <= 0) body = '0.' + '0'.repeat(-point) + digits;
  else if (point >= digits.length) body = digits + '0'.repeat(point - digits.length);
  else body = digits.slice(0, point) + '.' + digits.slice(point);
  return (negative ? '-' : '') + body;
}

/** The outline text of a freehand shape through `points` ("" for no points). */
export function pointsToPath(points: readonly CanvasPoint[]): string {
  return points.map((p, i) => `${i === 0 ? 'M' : 'L'} ${shortestDecimal(p.x)} ${shortestDecimal(p.y)}`).join(' ');
}

const PATH_TOKEN = /[-+]?(?:\d+\.?\d*|\.\d+)(?:[eE][-+]?\d+)?|[A-Za-z]/g;

/**
 * The points of an outline text made of move and line commands (absolute or
 * relative, coordinates separated by spaces or commas). Reading stops at the
 * first token of any other kind, so a damaged text gives the points before it.
 */
export function pathToPoints(path: string): CanvasPoint[] {
  const tokens = path.match(PATH_TOKEN) ?? [];
  const points: CanvasPoint[] = [];
  let command = '';
  let cx = 0;
  let cy = 0;
  for (let i = 0; i < tokens.length;) {
    const token = tokens[i]!;
    if (/^[A-Za-z]$/.test(token)) {
      if (!/^[MLml]$/.test(token)) break;
      command = token;
      i += 1;
      continue;
    }
    if (command === '' || i + 1 >= tokens.length) break;
    const x = Number(token);
    const y = Number(tokens[i + 1]);
    if (Number.isNaN(y)) break;
    const relative = command === 'm' || command === 'l';
    cx = relative ? cx + x : x;
    cy = relative ? cy + y : y;
    points.push({ x: cx, y: cy });
    // Further pairs after a move command are line segments.
    if (command === 'M') command = 'L';
    else if (command === 'm') command = 'l';
    i += 2;
  }
  return points;
}
