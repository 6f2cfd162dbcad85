// Canvas figures at 2,000 shapes, in Chromium: addShapeObjects of a mixed list,
// getAllShapes, and one history step. Needs the test pages built first
// (npm run build:test-pages); run with: node bench/canvas-shapes.mjs [count]
import { openCanvasPage } from './canvas-bench-kit.mjs';

const count = Number(process.argv[2] ?? 2000);
const { browser, page } = await openCanvasPage();
try {
  const figures = await page.evaluate((n) => {
    const ed = window.editor;
    const shapes = window.mixedShapes(n);
    const time = (fn) => {
      const t = performance.now();
      fn();
      return performance.now() - t;
    };
    const add = [],
      render = [],
      again = [],
      all = [],
      step = [];
    for (let r = 0; r < 5; r++) {
      ed.clearCanvas();
      add.push(time(() => ed.addShapeObjects(shapes)));
      render.push(time(() => ed.canvas.renderAll()));
      again.push(time(() => ed.canvas.renderAll()));
      all.push(time(() => ed.getAllShapes()));
      step.push(time(() => ed.pushHistory()));
    }
    const median = (xs) => window.stats(xs).median;
    return {
      shapes: ed.getAllShapes().length,
      add: median(add),
      render: median(render),
      again: median(again),
      all: median(all),
      step: median(step),
    };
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
