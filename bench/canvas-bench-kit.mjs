// Shared set-up of the canvas benchmarks: Chromium headless on the canvas test
// page (served straight from dist-test/), a mixed list of shape records, and
// small statistics. Build the test pages first: npm run build:test-pages
import { chromium } from 'playwright-core';
import { resolve, join, normalize, sep } from 'node:path';

const root = resolve(import.meta.dirname, '../dist-test');
const ORIGIN = 'http://bench.invalid';

/** A browser and the canvas page mounted alone in a 1200 × 716 area. */
export async function openCanvasPage() {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(join(root, new URL(route.request().url()).pathname));
    if (!path.startsWith(root + sep)) return route.abort();
    return route.fulfill({ path });
  });
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/canvas.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  // in-page helpers: a mixed record list and statistics
  await page.evaluate(() => {
    const base = { label: '', fillColor: 'rgba(255, 176, 32, 0.15)', strokeColor: '#FFB020', strokeWidth: 2, opacity: 1, visible: true, locked: false, unit: 'm', createdAt: 1, updatedAt: 1, measurement: 1 };
    window.mixedShapes = (n) => {
      const shapes = [];
      for (let i = 0; i < n; i++) {
        const x = ((i * 37) % 1100) + 20;
        const y = ((i * 53) % 650) + 20;
        const id = `shape_${i}`;
        switch (i % 5) {
          case 0: shapes.push({ ...base, id, type: 'line', start: { x, y }, end: { x: x + 40, y: y + 15 }, length: 1 }); break;
          case 1: shapes.push({ ...base, id, type: 'rectangle', x, y, width: 30, height: 20, rotation: 0, area: 1, perimeter: 1 }); break;
          case 2: shapes.push({ ...base, id, type: 'circle', center: { x, y }, radiusX: 12, radiusY: 8, isEllipse: true, area: 1, perimeter: 1 }); break;
          case 3: shapes.push({ ...base, id, type: 'polygon', points: [{ x, y }, { x: x + 30, y }, { x: x + 20, y: y + 25 }, { x, y: y + 20 }], closed: true, area: 1, perimeter: 1 }); break;
          default: {
            const points = Array.from({ length: 40 }, (_, k) => ({ x: x + k, y: y + Math.sin(k / 4) * 6 }));
            shapes.push({ ...base, id, type: 'freehand', fillColor: 'transparent', points, path: points.map((p, k) => `${k ? 'L' : 'M'} ${p.x} ${p.y}`).join(' ') });
          }
        }
      }
      return shapes;
    };
    window.stats = (xs) => {
      const s = [...xs].sort((a, b) => a - b);
      const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
      return { median: at(0.5), p95: at(0.95), max: s[s.length - 1], n: s.length };
    };
  });
  return { browser, page };
}

export const ms = (v) => `${v.toFixed(2)} ms`;

/** One line of figures: median, 95th percentile and maximum. */
export function line(label, s) {
  return `  ${label.padEnd(44)} median ${ms(s.median).padStart(10)}   p95 ${ms(s.p95).padStart(10)}   max ${ms(s.max).padStart(10)}   (n=${s.n})`;
}
