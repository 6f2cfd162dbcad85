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
