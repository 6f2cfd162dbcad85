// The CSV list of a page's shapes: eight columns, raw numbers with four
// decimals in each shape's own unit, one line per shape in stacking order.
import { formatDecimal, unitOf, type Shape } from '../model';
import { isBlank, lineValue } from './shapeFields';

export const CSV_COLUMNS = ['ID', 'Type', 'Label', 'Measurement', 'Unit', 'Area', 'Perimeter', 'Created'] as const;

/**
 * Encloses a field in double quotes (inner ones doubled) when it holds a
 * comma, a double quote or a line break. A carriage return alone counts too:
 * CSV readers and spreadsheets end a row at it, so a bare one would split the
 * shape's row in two.
 */
export function csvField(text: string): string {
  return /[",\n\r]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** A value column: empty when zero or missing, numbers with four decimals, anything else as it is. */
function numberField(value: unknown): string {
  if (isBlank(value)) return '';
  if (typeof value === 'number' && Number.isFinite(value)) return formatDecimal(value, 4);
  return String(value);
}

/**
 * The ISO time of `createdAt`, or empty when the record has no valid time (a
 * shape from a file written elsewhere), so one such record cannot keep the
 * list of all the others from being written.
 */
function createdField(createdAt: unknown): string {
  if (createdAt === undefined || createdAt === null || createdAt === '') return '';
  const time = new Date(createdAt as number);
  return Number.isNaN(time.getTime()) ? '' : time.toISOString();
}

const text = (value: unknown): string => (value === undefined || value === null ? '' : String(value));

export function exportToCSV(shapes: Shape[]): string {
  const lines = [CSV_COLUMNS.join(',')];
  for (const shape of shapes) {
    const s = shape as Shape & { length?: unknown; area?: unknown; perimeter?: unknown };
    const measurement = s.type === 'line' ? lineValue(s) : s.measurement;
    const fields = [
      text(s.id),
      text(s.type),
      text(s.label),
      numberField(measurement),
      unitOf(s),
      numberField(s.area),
      numberField(s.perimeter),
      createdField(s.createdAt),
    ];
    lines.push(fields.map(csvField).join(','));
  }
  return lines.join('\n');
}
