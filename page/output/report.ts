// The PDF report: a page with the picture of the canvas (or of the print
// area), then, when the page has shapes, the "Measurements" table. This module
// is the only one that loads the PDF writer; the flows import it on demand.
import { jsPDF } from 'jspdf';
import { formatDecimal, formatMeasurement, type Shape } from '../model';
import { isAreaType, isBlank, lineValue, pictureBytes, unitOf } from './values';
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
const flatePictures = new WeakMap<Uint8Array, FlatePicture>();

function binaryText(bytes: Uint8Array): string {
  const parts: string[] = [];
  for (let i = 0; i < bytes.length; i += 0x8000) {
    parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000) as unknown as number[]));
  }
  return parts.join('');
}

// The writer's hook for an image kind of its own: the stream goes in as it is,
// declared as deflated RGB rows with PNG predictors.
(jsPDF.API as unknown as Record<string, unknown>)[`process${FLATE_RGB}`] = function (
  data: Uint8Array,
  index: number,
  alias: string,
) {
  const picture = flatePictures.get(data)!;
  return {
    alias,
    index,
    data: binaryText(picture.data),
    filter: 'FlateDecode',
    decodeParameters: `/Predictor 15 /Colors 3 /BitsPerComponent 8 /Columns ${picture.width}`,
    width: picture.width,
    height: picture.height,
    bitsPerComponent: 8,
    colorSpace: 'DeviceRGB',
  };
};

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
    flatePictures.set(image.data, image);
    doc.addImage(image.data, FLATE_RGB, pic.x, pic.y, pic.width, pic.height, 'picture');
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
