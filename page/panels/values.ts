// Small text helpers shared by the panels' value readouts.
import { formatDecimal } from '../model';

/** A value that the readouts may write: a finite number other than 0. */
export function isNonZeroNumber(value: unknown): value is number {
  return typeof value === 'number' && Number.isFinite(value) && value !== 0;
}

/**
 * `value` with `decimals` digits, rounded as every other text of the page;
 * a value that is not finite (a damaged record) is written as it is instead of
 * breaking the view.
 */
export function fixed(value: number, decimals: number): string {
  return Number.isFinite(value) ? formatDecimal(value, decimals) : String(value);
}

/** The unit a record's values are in: its own, or "m" when it has none. */
export function unitOf(shape: { unit?: string | null }): string {
  return shape.unit || 'm';
}

// The leading number of a text: digits with one decimal separator, point or
// comma, and an optional exponent; what follows is the rest of the text.
const LEADING_DECIMAL = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)(?:e[+-]?\d+)?/i;

/**
 * A typed number, read from its leading characters as a decimal number
 * ("12.5abc" → 12.5), with a comma read as the decimal separator ("1,5" →
 * 1.5, never 1). A second separator or digit group right after the number
 * ("1,234.5", "1.234,5") makes it no number at all, since either reading would
 * be a guess. Null when the result is not a finite number greater than 0: such
 * text is ignored without a message. A number too large to be finite is
 * refused too, since no size or distance can be built from it.
 */
export function readPositiveNumber(text: string): number | null {
  const trimmed = text.trim();
  const match = LEADING_DECIMAL.exec(trimmed);
  if (!match) return null;
  if (/^[.,]\d/.test(trimmed.slice(match[0].length))) return null;
  const value = Number(match[0].replace(',', '.'));
  return Number.isFinite(value) && value > 0 ? value : null;
}

// A typed decimal number as a whole: digits with one decimal separator, point
// or comma, and an optional exponent. Nothing else is read (no grouping, no
// trailing text), so "1,5" is 1.5 and "1,234.5" is no number at all.
const DECIMAL = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)(?:e[+-]?\d+)?$/i;

/** The number the text says, or null when it says none or a number too large to be finite. */
export function readDecimal(text: string): number | null {
  const trimmed = text.trim();
  if (!DECIMAL.test(trimmed)) return null;
  const value = Number(trimmed.replace(',', '.'));
  return Number.isFinite(value) ? value : null;
}

/** A typed dimension: `readDecimal`, and only a number greater than 0. */
export function readDimension(text: string): number | null {
  const value = readDecimal(text);
  return value !== null && value > 0 ? value : null;
}
