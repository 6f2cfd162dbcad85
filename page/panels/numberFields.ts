// The panels' numbers as text: the readouts' written values and the reading
// of numbers typed into the boxes.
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

// The leading number of a text: digits with one decimal separator, point or
// comma, and an optional exponent.
const LEADING_DECIMAL = /^[+-]?(?:\d+(?:[.,]\d*)?|[.,]\d+)(?:e[+-]?\d+)?/i;

/** The leading number of the trimmed text (a comma read as the point) and the text after it. */
function leadingDecimal(text: string): { value: number; rest: string } | null {
  const trimmed = text.trim();
  const match = LEADING_DECIMAL.exec(trimmed);
  return match ? { value: Number(match[0].replace(',', '.')), rest: trimmed.slice(match[0].length) } : null;
}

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
  const read = leadingDecimal(text);
  if (read === null || /^[.,]\d/.test(read.rest)) return null;
  return Number.isFinite(read.value) && read.value > 0 ? read.value : null;
}

/**
 * A typed decimal number as a whole: the leading number and nothing after it
 * (no grouping, no trailing text), so "1,5" is 1.5 and "1,234.5" is no number
 * at all. Null too for a number too large to be finite.
 */
export function readDecimal(text: string): number | null {
  const read = leadingDecimal(text);
  return read !== null && read.rest === '' && Number.isFinite(read.value) ? read.value : null;
}

/** A typed dimension: `readDecimal`, and only a number greater than 0. */
export function readDimension(text: string): number | null {
  const value = readDecimal(text);
  return value !== null && value > 0 ? value : null;
}
