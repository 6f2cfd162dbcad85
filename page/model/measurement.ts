// Which quantity a shape's headline value `measurement` holds, by type and `showAs`.
import type { CircleShape, FreehandShape, LineShape, PolygonShape, RectangleShape, Shape } from './types';

/**
 * The fields the measurement rule reads. Every `Shape` fits; a record that is
 * still being built can be passed as soon as these fields hold their new values.
 */
export type MeasurementInput =
  | Pick<LineShape, 'type' | 'length'>
  | (Pick<RectangleShape, 'type' | 'width' | 'height' | 'area' | 'perimeter'> & { showAs?: string })
  | (Pick<CircleShape, 'type' | 'radiusX' | 'radiusY' | 'area'> & { showAs?: string })
  | (Pick<PolygonShape, 'type' | 'area' | 'perimeter'> & { showAs?: string })
  | (Pick<FreehandShape, 'type'> & { perimeter?: number; measurement?: number });

/**
 * The value `measurement` holds for this record.
 * - line: `length`.
 * - freehand: the open path length, which is `perimeter` once it has been set
 *   (re-derivation, rescale) and otherwise the drawn `measurement` itself.
 * - rectangle: "perimeter", "width", "height", else `area`.
 * - circle: "radius" (mean of the radii), "diameter", "circumference", else `area`.
 * - polygon: "perimeter", else `area`.
 * A record of any other type keeps the `measurement` it has (NaN when it has none).
 */
export function measurementFor(shape: MeasurementInput | Shape): number {
  switch (shape.type) {
    case 'line':
      return shape.length;
    case 'freehand':
      return shape.perimeter ?? shape.measurement ?? NaN;
    case 'rectangle':
      switch (shape.showAs) {
        case 'perimeter':
          return shape.perimeter;
        case 'width':
          return shape.width;
        case 'height':
          return shape.height;
        default:
          return shape.area;
      }
    case 'circle': {
      const meanRadius = (shape.radiusX + shape.radiusY) / 2;
      switch (shape.showAs) {
        case 'radius':
          return meanRadius;
        case 'diameter':
          return 2 * meanRadius;
        case 'circumference':
          return 2 * Math.PI * meanRadius;
        default:
          return shape.area;
      }
    }
    case 'polygon':
      return shape.showAs === 'perimeter' ? shape.perimeter : shape.area;
    default: {
      const other = shape as { measurement?: unknown };
      return typeof other.measurement === 'number' ? other.measurement : NaN;
    }
  }
}

/** `value`, or `fallback` when it is 0 or missing, or 0. */
function valueOr(value: number | undefined, fallback: number | undefined): number {
  return (value || fallback) ?? 0;
}

/**
 * Rescales one record in place from one scale to another: lengths × r, areas
 * × r², `measurement` by the measurement rule, and the new unit. Positions are
 * canvas pixels and stay.
 */
export function rescaleRecord(shape: Shape, r: number, unit: string): void {
  switch (shape.type) {
    case 'line':
      shape.length = valueOr(shape.length, shape.measurement) * r;
      shape.measurement = shape.length;
      break;
    case 'freehand':
      shape.measurement = (shape.measurement ?? 0) * r;
      shape.perimeter = shape.measurement;
      break;
    case 'rectangle':
    case 'circle':
    case 'polygon':
      if (shape.type === 'rectangle') {
        shape.width *= r;
        shape.height *= r;
      } else if (shape.type === 'circle') {
        shape.radiusX *= r;
        shape.radiusY *= r;
      }
      shape.perimeter = (shape.perimeter ?? 0) * r;
      shape.area = valueOr(shape.area, shape.measurement) * r * r;
      shape.measurement = measurementFor(shape);
      break;
    default:
      return;
  }
  shape.unit = unit;
}
