import { beforeEach, describe, expect, test } from 'vitest';
import type { Calibration, Project } from '../model';
import {
  MSG_BAD_DISTANCE,
  MSG_CALIBRATED,
  MSG_CALIBRATION_START,
  MSG_EXTREME_DISTANCE,
  MSG_POINT_A_SET,
  MSG_SAME_POINTS,
  applyCalibration,
  calibrationDialogProps,
  cancelCalibration,
  closeCalibrationDialog,
  handleCalibrationComplete,
  handleCalibrationPoint,
  startCalibration,
  type CalibrationController,
} from './calibrationFlow';
import { blankPage } from '../model/project';

interface Fake extends CalibrationController {
  toasts: string[];
  calls: string[];
}

function fakeController(
  project: Project | null = { version: '1.0.0', name: 'P', pages: [blankPage('p1', 'p1'), blankPage('p2', 'p2')] },
): Fake {
  const calls: string[] = [];
  return {
    currentProject: project,
    activePageIndex: 1,
    canvasEditor: {
      startCalibrationMode: () => calls.push('start'),
      cancelCalibrationMode: () => calls.push('cancel'),
      setCalibration: (c) => calls.push(`set ${c.scaleFactor}`),
    },
    isCalibrating: false,
    calibrationPoints: { a: null, b: null },
    showCalibrationModal: false,
    selectedShape: null,
    toasts: [],
    calls,
    showToast(text) {
      this.toasts.push(text);
    },
    takeSnapshot: () => calls.push('snapshot'),
  };
}

const A = { x: 100, y: 200 };
const B = { x: 400, y: 600 };
const record = (fields: Partial<Calibration> = {}): Calibration => ({
  pixelDistance: 500,
  realDistance: 5,
  unit: 'm',
  pointA: A,
  pointB: B,
  scaleFactor: 100,
  ...fields,
});

describe('the calibration flow', () => {
  let app: Fake;
  beforeEach(() => {
    app = fakeController();
  });

  test('start, two picks, apply: the current page gets the record and the canvas its scale', () => {
    app.calibrationPoints = { a: { x: 1, y: 1 }, b: { x: 2, y: 2 } };
    startCalibration(app);
    expect(app).toMatchObject({ isCalibrating: true, calibrationPoints: { a: null, b: null } });
    expect(app.calls).toEqual(['start']);

    handleCalibrationPoint(app, { point: 'A', coords: A });
    expect(app.calibrationPoints).toEqual({ a: A, b: null });
    handleCalibrationComplete(app, { pointA: A, pointB: B, pixelDistance: 123 });
    expect(app).toMatchObject({ showCalibrationModal: true, calibrationPoints: { a: A, b: B } });
    // the dialog measures the points itself, not the event's figure
    expect(calibrationDialogProps(app.calibrationPoints)).toEqual({ pixelDistance: 500, pointA: A, pointB: B });

    const confirmed = record();
    applyCalibration(app, confirmed);
    expect(app.currentProject!.pages[1]!.calibration).toBe(confirmed);
    expect(app.currentProject!.pages[0]!.calibration).toBeNull();
    expect(app).toMatchObject({ showCalibrationModal: false, isCalibrating: false, calibrationPoints: { a: A, b: B } });
    expect(app.calls).toEqual(['start', 'set 100', 'snapshot']);
    expect(app.toasts).toEqual([MSG_CALIBRATION_START, MSG_POINT_A_SET, MSG_CALIBRATED]);
  });

  test('a point other than A is ignored', () => {
    handleCalibrationPoint(app, { point: 'B', coords: B });
    expect(app.calibrationPoints).toEqual({ a: null, b: null });
    expect(app.toasts).toEqual([]);
  });

  test('closing the dialog leaves the flow armed; Escape then ends it', () => {
    startCalibration(app);
    handleCalibrationComplete(app, { pointA: A, pointB: B, pixelDistance: 500 });
    closeCalibrationDialog(app);
    expect(app).toMatchObject({ showCalibrationModal: false, isCalibrating: true, calibrationPoints: { a: A, b: B } });
    cancelCalibration(app);
    expect(app).toMatchObject({ isCalibrating: false, calibrationPoints: { a: null, b: null } });
    expect(app.calls).toEqual(['start', 'cancel']);
    expect(app.toasts).toEqual([MSG_CALIBRATION_START]);
  });

  test('cancelling while the dialog is shown hides it, so the stand-in points can never be applied', () => {
    handleCalibrationComplete(app, { pointA: A, pointB: B, pixelDistance: 500 });
    cancelCalibration(app);
    expect(app.showCalibrationModal).toBe(false);
  });

  test.each([
    ['two picks on one spot', { pixelDistance: 0, scaleFactor: 0 }, MSG_SAME_POINTS],
    ['a pixel distance that is not a number', { pixelDistance: Number.NaN, scaleFactor: Number.NaN }, MSG_SAME_POINTS],
    ['an infinite real distance', { realDistance: Infinity, scaleFactor: 0 }, MSG_BAD_DISTANCE],
    ['a zero real distance', { realDistance: 0, scaleFactor: Infinity }, MSG_BAD_DISTANCE],
    [
      'a real distance so small the scale is infinite',
      { realDistance: 1e-320, scaleFactor: Infinity },
      MSG_EXTREME_DISTANCE,
    ],
    ['a scale whose square is 0', { realDistance: 1e308, scaleFactor: 5e-306 }, MSG_EXTREME_DISTANCE],
    ['a scale whose square is infinite', { realDistance: 1e-200, scaleFactor: 5e202 }, MSG_EXTREME_DISTANCE],
  ])('%s is refused: nothing stored, the flow ends with a message', (_name, fields, message) => {
    startCalibration(app);
    handleCalibrationComplete(app, { pointA: A, pointB: A, pixelDistance: 0 });
    applyCalibration(app, record(fields));
    expect(app.currentProject!.pages[1]!.calibration).toBeNull();
    expect(app.calls).toEqual(['start', 'cancel']);
    expect(app).toMatchObject({
      showCalibrationModal: false,
      isCalibrating: false,
      calibrationPoints: { a: null, b: null },
    });
    expect(app.toasts.at(-1)).toBe(message);
  });

  test('a scale at which a shape of the page would overflow is refused and leaves the shape as it was', () => {
    const page = app.currentProject!.pages[1]!;
    const square = { id: 's', type: 'rectangle', unit: 'm', x: 0, y: 0, width: 200, height: 200, rotation: 0 };
    page.shapes = [{ ...square, area: 40000, perimeter: 800, measurement: 40000 } as never];
    const before = JSON.stringify(page.shapes);
    // 1e-153 px per m: the square's 40000 m² become 4e310 m², past the largest number
    applyCalibration(app, record({ realDistance: 5e155, scaleFactor: 1e-153 }));
    expect(app.toasts.at(-1)).toBe(MSG_EXTREME_DISTANCE);
    expect(page.calibration).toBeNull();
    expect(JSON.stringify(page.shapes)).toBe(before);
    // a scale at which it stays a number is applied
    applyCalibration(app, record({ realDistance: 5e149, scaleFactor: 1e-147 }));
    expect(app.toasts.at(-1)).toBe(MSG_CALIBRATED);
    expect(page.calibration?.scaleFactor).toBe(1e-147);
  });

  test('apply without a project does nothing', () => {
    app = fakeController(null);
    app.showCalibrationModal = true;
    applyCalibration(app, record());
    expect(app.calls).toEqual([]);
    expect(app.toasts).toEqual([]);
    expect(app.showCalibrationModal).toBe(true);
  });

  test('every step works without a canvas', () => {
    app.canvasEditor = null;
    startCalibration(app);
    applyCalibration(app, record());
    cancelCalibration(app);
    expect(app.currentProject!.pages[1]!.calibration).toEqual(record());
  });
});

describe('calibrationDialogProps', () => {
  test.each([
    [
      { a: null, b: null },
      { pixelDistance: 100, pointA: { x: 0, y: 0 }, pointB: { x: 100, y: 0 } },
    ],
    [
      { a: A, b: null },
      { pixelDistance: 100, pointA: A, pointB: { x: 100, y: 0 } },
    ],
    [
      { a: { x: 0, y: 0 }, b: { x: 3, y: 4 } },
      { pixelDistance: 5, pointA: { x: 0, y: 0 }, pointB: { x: 3, y: 4 } },
    ],
  ])('%j → %j', (points, props) => {
    expect(calibrationDialogProps(points)).toEqual(props);
  });
});
