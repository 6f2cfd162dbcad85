// Helpers for the browser tests of the canvas: open the test page that mounts
// CanvasEditor alone, read its raised events, build small shape records.
import type { Page } from 'playwright-core';
import type { Calibration, ProjectPage, Shape } from '../../page/model';
import { watchProblems, type PageProblems, type Session } from './harness';

export interface CanvasPage {
  page: Page;
  problems: PageProblems;
  logs: string[];
}

/** Opens canvas.html; `mountPage` is the page given at mount. */
export async function openCanvas(session: Session, mountPage?: Partial<ProjectPage>): Promise<CanvasPage> {
  const page = await session.context.newPage();
  const problems = await watchProblems(page);
  const logs: string[] = [];
  page.on('console', (msg) => logs.push(`${msg.type()}: ${msg.text()}`));
  const query = mountPage ? `?page=${encodeURIComponent(JSON.stringify(mountPage))}` : '';
  await page.goto(`${session.server.url}/canvas.html${query}`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  return { page, problems, logs };
}

/**
 * The events raised since the last call, as [name, payload]. The pointer
 * coordinates that every mouse move reports are left out unless `withCoords`.
 */
export async function takeEvents(page: Page, withCoords = false): Promise<[string, unknown][]> {
  const all = await page.evaluate(() => (window as unknown as { events: [string, unknown][] }).events.splice(0));
  return withCoords ? all : all.filter((e) => e[0] !== 'mouseCoords');
}

export const names = (events: [string, unknown][]) => events.map((e) => e[0]);

/** The look and bookkeeping fields every test shape shares. */
export const base = {
  label: '',
  fillColor: 'rgba(255, 176, 32, 0.15)',
  strokeColor: '#FFB020',
  strokeWidth: 2,
  opacity: 1,
  visible: true,
  locked: false,
  unit: 'm',
  createdAt: 1000,
  updatedAt: 1000,
};

export function line(
  id: string,
  start: { x: number; y: number },
  end: { x: number; y: number },
  extra: object = {},
): Shape {
  const length = Math.hypot(end.x - start.x, end.y - start.y);
  return { ...base, id, type: 'line', start, end, length, measurement: length, ...extra } as Shape;
}

export function rect(id: string, x: number, y: number, width: number, height: number, extra: object = {}): Shape {
  return {
    ...base,
    id,
    type: 'rectangle',
    x,
    y,
    width,
    height,
    rotation: 0,
    area: width * height,
    perimeter: 2 * (width + height),
    measurement: width * height,
    ...extra,
  } as Shape;
}

export function circle(id: string, cx: number, cy: number, rx: number, ry: number, extra: object = {}): Shape {
  return {
    ...base,
    id,
    type: 'circle',
    center: { x: cx, y: cy },
    radiusX: rx,
    radiusY: ry,
    isEllipse: rx !== ry,
    area: Math.PI * rx * ry,
    perimeter: 2 * Math.PI * rx,
    measurement: Math.PI * rx * ry,
    ...extra,
  } as Shape;
}

export function polygon(id: string, points: { x: number; y: number }[], extra: object = {}): Shape {
  return {
    ...base,
    id,
    type: 'polygon',
    points,
    closed: true,
    area: 0,
    perimeter: 0,
    measurement: 0,
    ...extra,
  } as Shape;
}

export function freehand(id: string, points: { x: number; y: number }[], extra: object = {}): Shape {
  const path = points.map((p, i) => `${i ? 'L' : 'M'} ${p.x} ${p.y}`).join(' ');
  return { ...base, id, type: 'freehand', fillColor: 'transparent', points, path, measurement: 0, ...extra } as Shape;
}

export function calibration(scaleFactor: number, unit = 'm'): Calibration {
  return {
    pixelDistance: 100,
    realDistance: 100 / scaleFactor,
    unit,
    pointA: { x: 0, y: 0 },
    pointB: { x: 100, y: 0 },
    scaleFactor,
  };
}

export function pageOf(shapes: Shape[], fields: Partial<ProjectPage> = {}): ProjectPage {
  return {
    id: 'page-1',
    name: 'Page 1',
    imageData: null,
    calibration: null,
    shapes,
    width: 1920,
    height: 1080,
    ...fields,
  };
}

/** What the test page puts on `window` (for page.evaluate callbacks). */
export type CanvasWindow = Window & {
  editor: import('../../page/canvas/CanvasEditor').CanvasEditor;
  events: [string, unknown][];
  fabric: typeof import('fabric');
  setProps(patch: Record<string, unknown>): void;
  setArea(width: number, height: number): void;
};

/** Runs `body` in the page as a function of (ed: the editor, w: the window). */
export function run<T>(page: Page, body: string): Promise<T> {
  return page.evaluate((body) => {
    const w = window as unknown as CanvasWindow;
    return new Function('ed', 'w', body)(w.editor, w);
  }, body) as Promise<T>;
}

/** A PNG data URL of a w × h picture, drawn in the page. */
export function picture(page: Page, w: number, h: number): Promise<string> {
  return page.evaluate(
    ([w, h]) => {
      const c = document.createElement('canvas');
      c.width = w!;
      c.height = h!;
      const g = c.getContext('2d')!;
      g.fillStyle = '#3366aa';
      g.fillRect(0, 0, w!, h!);
      return c.toDataURL('image/png');
    },
    [w, h],
  );
}

/** Waits until the page has raised `name` at least `count` times in total. */
export async function waitForEvent(page: Page, name: string, count = 1): Promise<void> {
  await page.waitForFunction(
    ([name, count]) =>
      (window as unknown as CanvasWindow).events.filter((e) => e[0] === name).length >= (count as number),
    [name, count] as const,
  );
}
