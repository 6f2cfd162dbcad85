// The PDF report: a page with the picture of the canvas (or of the print
// area), then, when the page has shapes, the "Measurements" table. This module
// is the only one that loads the PDF writer; the flows import it on demand.
import { jsPDF } from 'jspdf';
import { formatDecimal, formatMeasurement, unitOf, type Shape } from '../model';
import { pictureBytes } from '../files/base64';
import { isAreaType, isBlank, lineValue } from './shapeFields';
import { pngToFlateRgb, type FlatePicture } from './pngStream';

/** The report's picture: a PNG data URL, or one already in the PDF's own deflated RGB form. */
export type ReportPicture = string | FlatePicture;

/**
 * The picture in the form the report embeds without decoding it whole (see
 * pngStream.ts); a PNG of another kind, or one with transparency, stays as it is.
 */
export async function preparePicture(dataUrl: string): Promise<ReportPicture> {
  return (await pngToFlateRgb(pictureBytes(dataUrl))) ?? dataUrl;
}

const FLATE_RGB = 'KESTROVANE_FLATE_RGB';
/** each embedded picture's token (the image data the writer is given) and the picture it stands for */
const flatePictures = new WeakMap<Uint8Array, FlatePicture>();
/** the documents whose picture stream is a placeholder, and that picture */
const placeholders = new WeakMap<jsPDF, FlatePicture>();

/**
 * What the writer puts where the picture's stream goes: it takes the stream's
 * length from `length` and writes the text of `toString()`. The real bytes
 * replace that text when the document's bytes are taken (`documentBytes`), so
 * the picture, tens of megabytes, is never copied into the writer's text.
 */
const PLACEHOLDER = '%KESTROVANE-PICTURE-STREAM%';

const byteLength = (parts: readonly Uint8Array[]) => parts.reduce((n, p) => n + p.length, 0);

// The writer's hook for an image kind of its own: the stream goes in as it is,
// declared as deflated RGB rows with PNG predictors.
(jsPDF.API as unknown as Record<string, unknown>)[`process${FLATE_RGB}`] = function (
  token: Uint8Array,
  index: number,
  alias: string,
) {
  const picture = flatePictures.get(token)!;
  const length = byteLength(picture.data);
  return {
    alias,
    index,
    data: { length, toString: () => PLACEHOLDER },
    filter: 'FlateDecode',
    decodeParameters: `/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns ${picture.width}`,
    width: picture.width,
    height: picture.height,
    bitsPerComponent: 8,
    colorSpace: 'DeviceRGB',
  };
};

function latin1(text: string): Uint8Array {
  const out = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) out[i] = text.charCodeAt(i);
  return out;
}

/**
 * The bytes of a document made by `createPDF`, in pieces (the picture's own
 * pieces among them). Where the picture went in as a placeholder, its bytes
 * take the placeholder's place, and every object offset behind it (the
 * cross-reference table and the offset of that table) moves by the difference.
 */
export function documentBytes(doc: jsPDF): Uint8Array[] {
  const text = doc.output();
  const picture = placeholders.get(doc);
  if (!picture) return [latin1(text)];
  // the picture's stream is the last stream the writer puts: the user's texts all come before it
  const at = text.lastIndexOf(PLACEHOLDER);
  if (at < 0 || !text.startsWith('stream\n', at - 7)) throw new Error('the report has no picture stream');
  const shift = byteLength(picture.data) - PLACEHOLDER.length;
  const xref = text.lastIndexOf('\nxref\n');
  const tableEnd = text.lastIndexOf('\ntrailer\n');
  const startxref = text.lastIndexOf('\nstartxref\n');
  if (xref < at || tableEnd < xref || startxref < tableEnd) throw new Error('the report has no cross-reference table');
  const moved = (offset: string) => {
    const n = Number(offset);
    return n > at ? String(n + shift).padStart(10, '0') : offset;
  };
  const table = text
    .slice(xref, tableEnd)
    .replace(/^(\d{10})( \d{5} n )$/gm, (_all, offset: string, rest: string) => moved(offset) + rest);
  const tail = text
    .slice(startxref)
    .replace(/^(\nstartxref\n)(\d+)/, (_all, head: string, offset: string) => head + String(Number(offset) + shift));
  return [
    latin1(text.slice(0, at)),
    ...picture.data,
    latin1(text.slice(at + PLACEHOLDER.length, xref) + table + text.slice(tableEnd, startxref) + tail),
  ];
}

/** The pieces as one array. */
export function joinBytes(parts: readonly Uint8Array[]): Uint8Array {
  const out = new Uint8Array(byteLength(parts));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

/** A4 in landscape, in millimetres. */
export const DEFAULT_PAGE_WIDTH_MM = 297;
export const DEFAULT_PAGE_HEIGHT_MM = 210;

const MARGIN = 10;
/** room kept under the picture, at least */
const BOTTOM_ROOM = 30;
const TITLE = { text: 'Measurements', x: 10, y: 15, size: 16 };
const HEADING_Y = 30;
const FIRST_ROW_Y = 38;
const ROW_STEP = 6;
/** where rows start on the pages that follow the first table page */
const NEXT_PAGE_ROW_Y = 20;
const TABLE_FONT_SIZE = 10;
const COLUMNS: [string, number][] = [
  ['Type', 10],
  ['Label', 50],
  ['Measurement', 120],
  ['Unit', 170],
];

/** Where the picture goes on the first page, in millimetres from the top-left corner. */
export function picturePlacement(ratio: number, pageWidth: number, pageHeight: number) {
  const width = pageWidth - 2 * MARGIN;
  const height = Math.min(ratio * width, pageHeight - MARGIN - BOTTOM_ROOM);
  return { x: MARGIN, y: MARGIN, width, height };
}

/** The table's value of one shape: the area for area shapes, the length for lines, else the shown value. */
export function measurementText(shape: Shape): string {
  const s = shape as Shape & { area?: unknown };
  const unit = unitOf(shape);
  if (isAreaType(shape) && !isBlank(s.area)) {
    const area = s.area;
    return typeof area === 'number' && Number.isFinite(area) ? `${formatDecimal(area, 2)} ${unit}²` : String(area);
  }
  const value = shape.type === 'line' ? lineValue(shape) : shape.measurement;
  if (isBlank(value)) return '-';
  return typeof value === 'number' ? formatMeasurement(value, unit) : String(value);
}

/** The row's label: the shape's own, or its type and its place in the list counted from 1. */
export function labelText(shape: Shape, index: number): string {
  return shape.label ? String(shape.label) : `${shape.type} ${index + 1}`;
}

// Windows-1252 bytes 0x80–0x9F that stand for characters above U+00FF.
const WIN_ANSI_HIGH: Record<string, number> = {
  '€': 0x80,
  '‚': 0x82,
  ƒ: 0x83,
  '„': 0x84,
  '…': 0x85,
  '†': 0x86,
  '‡': 0x87,
  ˆ: 0x88,
  '‰': 0x89,
  Š: 0x8a,
  '‹': 0x8b,
  Œ: 0x8c,
  Ž: 0x8e,
  '‘': 0x91,
  '’': 0x92,
  '“': 0x93,
  '”': 0x94,
  '•': 0x95,
  '–': 0x96,
  '—': 0x97,
  '˜': 0x98,
  '™': 0x99,
  š: 0x9a,
  '›': 0x9b,
  œ: 0x9c,
  ž: 0x9e,
  Ÿ: 0x9f,
};

/**
 * The text as the standard font's single-byte (Windows-1252) codes, each code
 * carried as the character of the same number so the writer emits that byte.
 * A character the encoding lacks is written as "?".
 */
export function toWinAnsi(text: string): string {
  let out = '';
  for (const ch of text) {
    const code = ch.codePointAt(0)!;
    if (WIN_ANSI_HIGH[ch] !== undefined) out += String.fromCharCode(WIN_ANSI_HIGH[ch]);
    else if (code < 0x80 || (code >= 0xa0 && code <= 0xff)) out += ch;
    else out += '?';
  }
  return out;
}

/**
 * The text with each line break (CR LF, CR or LF) as one space: the writer
 * starts a new line at every break, which would draw the rest of a label over
 * the next row.
 */
export function oneLine(text: string): string {
  return text.replace(/\r\n|\r|\n/g, ' ');
}

/**
 * Builds the report. `image` is a PNG data URL (or its prepared form),
 * `ratio` its height over its width; sizes are millimetres. The caller takes the bytes with
 * `output('arraybuffer')`.
 */
export function createPDF(
  image: ReportPicture,
  ratio: number,
  shapes: Shape[],
  pageWidth = DEFAULT_PAGE_WIDTH_MM,
  pageHeight = DEFAULT_PAGE_HEIGHT_MM,
): jsPDF {
  const orientation = pageWidth >= pageHeight ? 'landscape' : 'portrait';
  const format = [pageWidth, pageHeight];
  const doc = new jsPDF({ orientation, unit: 'mm', format });
  const write = (text: string, x: number, y: number) => doc.text(toWinAnsi(oneLine(text)), x, y);

  const pic = picturePlacement(ratio, pageWidth, pageHeight);
  // A fixed alias spares the writer a pass over the picture's bytes.
  if (typeof image === 'string') {
    // fast compression keeps the file small without the cost of the slower levels
    doc.addImage(pictureBytes(image), 'PNG', pic.x, pic.y, pic.width, pic.height, 'picture', 'FAST');
  } else {
    const token = new Uint8Array(1);
    flatePictures.set(token, image);
    placeholders.set(doc, image);
    doc.addImage(token, FLATE_RGB, pic.x, pic.y, pic.width, pic.height, 'picture');
    // A caller that asks the writer itself for the bytes gets the whole document
    // too; the writer's text (no type) still holds the placeholder.
    const output = doc.output.bind(doc) as (type?: string) => unknown;
    (doc as unknown as { output: (type?: string) => unknown }).output = (type?: string) => {
      if (type === undefined) return output();
      if (type === 'arraybuffer') return joinBytes(documentBytes(doc)).buffer;
      throw new Error(`a report with a streamed picture is given only as bytes, not as ${type}`);
    };
  }
  if (shapes.length === 0) return doc;

  doc.addPage(format, orientation);
  doc.setFont('helvetica', 'normal');
  doc.setFontSize(TITLE.size);
  write(TITLE.text, TITLE.x, TITLE.y);
  doc.setFont('helvetica', 'bold');
  doc.setFontSize(TABLE_FONT_SIZE);
  for (const [heading, x] of COLUMNS) write(heading, x, HEADING_Y);
  doc.setFont('helvetica', 'normal');

  let y = FIRST_ROW_Y;
  shapes.forEach((shape, index) => {
    if (y > pageHeight - MARGIN) {
      doc.addPage(format, orientation);
      y = NEXT_PAGE_ROW_Y;
    }
    const cells = [String(shape.type), labelText(shape, index), measurementText(shape), unitOf(shape)];
    cells.forEach((cell, i) => write(cell, COLUMNS[i][1], y));
    y += ROW_STEP;
  });
  return doc;
}
