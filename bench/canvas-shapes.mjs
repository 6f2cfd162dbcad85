// Canvas figures at 2,000 shapes, in Chromium: addShapeObjects of a mixed list,
// getAllShapes, and one history step. Needs the test pages built first
// (npm run build:test-pages); run with: node bench/canvas-shapes.mjs [count]
import { chromium } from 'playwright-core';
import { resolve, join, normalize, sep } from 'node:path';

const root = resolve(import.meta.dirname, '../dist-test');
const count = Number(process.argv[2] ?? 2000);
const ORIGIN = 'http://bench.invalid';

const browser = await chromium.launch({
  executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
  headless: true,
  args: ['--no-sandbox', '--disable-gpu', '--no-first-run', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
try {
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  // the files come straight from dist-test; no server needed
  await context.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(join(root, new URL(route.request().url()).pathname));
    if (!path.startsWith(root + sep)) return route.abort();
    return route.fulfill({ path });
  });
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/canvas.html`);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });

  const figures = await page.evaluate((n) => {
    const ed = window.editor;
    const base = { label: '', fillColor: 'rgba(255, 176, 32, 0.15)', strokeColor: '#FFB020', strokeWidth: 2, opacity: 1, visible: true, locked: false, unit: 'm', createdAt: 1, updatedAt: 1, measurement: 1 };
    const shapes = [];
    for (let i = 0; i < n; i++) {
      const x = (i * 37) % 1100 + 20;
      const y = (i * 53) % 650 + 20;
      const id = `shape_${i}`;
      switch (i % 5) {
        case 0: shapes.push({ ...base, id, type: 'line', start: { x, y }, end: { x: x + 40, y: y + 15 }, length: 1 }); break;
        case 1: shapes.push({ ...base, id, type: 'rectangle', x, y, width: 30, height: 20, rotation: i % 90, area: 1, perimeter: 1 }); break;
        case 2: shapes.push({ ...base, id, type: 'circle', center: { x, y }, radiusX: 12, radiusY: 8, isEllipse: true, area: 1, perimeter: 1 }); break;
        case 3: shapes.push({ ...base, id, type: 'polygon', points: [{ x, y }, { x: x + 30, y }, { x: x + 20, y: y + 25 }, { x, y: y + 20 }], closed: true, area: 1, perimeter: 1 }); break;
        default: {
          const points = Array.from({ length: 40 }, (_, k) => ({ x: x + k, y: y + Math.sin(k / 4) * 6 }));
          shapes.push({ ...base, id, type: 'freehand', fillColor: 'transparent', points, path: points.map((p, k) => `${k ? 'L' : 'M'} ${p.x} ${p.y}`).join(' ') });
        }
      }
    }
    const time = (fn) => { const t = performance.now(); fn(); return performance.now() - t; };
    const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
    const add = [], render = [], again = [], all = [], step = [];
    for (let r = 0; r < 5; r++) {
      ed.clearCanvas();
      add.push(time(() => ed.addShapeObjects(shapes)));
      render.push(time(() => ed.canvas.renderAll()));
      again.push(time(() => ed.canvas.renderAll()));
      all.push(time(() => ed.getAllShapes()));
      step.push(time(() => ed.pushHistory()));
    }
    return { shapes: ed.getAllShapes().length, add: median(add), render: median(render), again: median(again), all: median(all), step: median(step) };
  }, count);

  const ms = (v) => `${v.toFixed(1)} ms`;
  console.log(`canvas at ${figures.shapes} mixed shapes (median of 5, Chromium headless)`);
  console.log(`  addShapeObjects          ${ms(figures.add)}`);
  console.log(`  first full redraw        ${ms(figures.render)}`);
  console.log(`  next full redraw         ${ms(figures.again)}`);
  console.log(`  getAllShapes             ${ms(figures.all)}`);
  console.log(`  one history step         ${ms(figures.step)}`);
} finally {
  await browser.close();
}
