import { describe, expect, test } from 'vitest';
import type { Calibration, ProjectPage, Shape } from '../model';
import { fitScale, planRemap } from './remap';

const cal: Calibration = {
  pixelDistance: 100,
  realDistance: 10,
  unit: 'm',
  pointA: { x: 0, y: 0 },
  pointB: { x: 100, y: 0 },
  scaleFactor: 10,
};
const line = {
  id: 'l',
  type: 'line',
  start: { x: 600, y: 350 },
  end: { x: 700, y: 350 },
  length: 10,
} as unknown as Shape;

function page(fields: Partial<ProjectPage>): ProjectPage {
  return { id: 'p', name: 'P', imageData: 'data:', calibration: cal, shapes: [line], width: 1, height: 1, ...fields };
}

describe('planRemap', () => {
  test('saved 1000 x 700, now 1200 x 700, picture 2000 x 1000: ratio 1.2, points and factor scaled', () => {
    const plan = planRemap(page({ savedCanvasWidth: 1000, savedCanvasHeight: 700 }), 1200, 700, 2000, 1000);
    expect(plan.sOld).toBeCloseTo(0.45, 12);
    expect(plan.sNew).toBeCloseTo(0.54, 12);
    expect(plan.ratio).toBeCloseTo(1.2, 12);
    expect(plan.action).toBe('scaled');
    const l = plan.shapes[0] as Extract<Shape, { type: 'line' }>;
    expect(l.start.x).toBeCloseTo(720, 9);
    expect(l.start.y).toBeCloseTo(350, 9);
    expect(l.length).toBe(10);
    expect(plan.calibration!.scaleFactor).toBeCloseTo(12, 9);
    expect(plan.calibration!.pixelDistance).toBe(100);
  });

  test('saved 1200 x 700, now 1400 x 700, picture 1000 x 1000: equal fit scales, moved 100 px right', () => {
    const plan = planRemap(page({ savedCanvasWidth: 1200, savedCanvasHeight: 700 }), 1400, 700, 1000, 1000);
    expect(plan.ratio).toBe(1);
    expect(plan.action).toBe('moved');
    expect((plan.shapes[0] as Extract<Shape, { type: 'line' }>).start).toEqual({ x: 700, y: 350 });
    expect(plan.calibration).toEqual(cal);
  });

  test.each([
    ['no saved size', page({})],
    ['a saved width of 0', page({ savedCanvasWidth: 0, savedCanvasHeight: 700 })],
    ['no shapes and the same fit scale', page({ shapes: [], savedCanvasWidth: 1200, savedCanvasHeight: 800 })],
    ['the same canvas size', page({ savedCanvasWidth: 1200, savedCanvasHeight: 700 })],
  ])('%s: nothing changes', (_name, p) => {
    const plan = planRemap(p, 1200, 700, 2000, 1000);
    expect(plan.action).toBe('none');
    expect(plan.shapes).toEqual(p.shapes);
    expect(plan.calibration).toEqual(cal);
  });

  test.each([
    ['with a calibration: its factor is scaled', cal, 12],
    ['without one: nothing to scale', null, null],
  ])('no shapes, saved 1000 x 700, now 1200 x 700, %s', (_name, calibration, factor) => {
    const plan = planRemap(
      page({ shapes: [], calibration, savedCanvasWidth: 1000, savedCanvasHeight: 700 }),
      1200,
      700,
      2000,
      1000,
    );
    expect(plan.shapes).toEqual([]);
    expect(plan.ratio).toBeCloseTo(1.2, 12);
    expect(plan.action).toBe(factor === null ? 'none' : 'scaled');
    expect(plan.calibration).toEqual(factor === null ? null : { ...cal, scaleFactor: expect.closeTo(factor, 9) });
  });

  test('a ratio within 0.001 of 1 only re-centres', () => {
    // fit scales limited by the height: 0.9 * 700 / 1000 against 0.9 * 700.5 / 1000
    const plan = planRemap(page({ savedCanvasWidth: 2000, savedCanvasHeight: 700.5 }), 2000, 700, 1000, 1000);
    expect(Math.abs(plan.ratio! - 1)).toBeLessThan(0.001);
    expect(plan.action).toBe('moved');
    expect(plan.calibration!.scaleFactor).toBe(10);
  });

  test('fitScale takes the limiting side', () => {
    expect(fitScale(1000, 700, 2000, 1000)).toBeCloseTo(0.45, 12);
    expect(fitScale(1400, 700, 1000, 1000)).toBeCloseTo(0.63, 12);
  });
});
