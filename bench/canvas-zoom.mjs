// Frame time of a wheel-zoom and pan sequence over 2,000 shapes: each step is
// one input event handled as the canvas handles it (view change, coalesced
// redraw) plus the redraw of that frame, timed together.
// Run: npm run build:test-pages && node bench/canvas-zoom.mjs [count]
import { line, openCanvasPage } from './canvas-bench-kit.mjs';

const count = Number(process.argv[2] ?? 2000);
const { browser, page } = await openCanvasPage();
try {
  const figures = await page.evaluate((n) => {
    const ed = window.editor;
    ed.addShapeObjects(window.mixedShapes(n));
    ed.canvas.renderAll();
    const wrapper = ed.wrapper;
    const layer = ed.canvas.upperCanvasEl;
    const box = layer.getBoundingClientRect();
    const frame = (input) => {
      const t = performance.now();
      input();
      // the redraw that fabric would run at the next frame, run now
      ed.canvas.renderAll();
      return performance.now() - t;
    };
    const wheel = window.wheelSteps(wrapper, box).map(frame);
    const zoomAfterWheel = ed.getZoomLevel();
    const steps = window.panSteps(layer, box);
    steps.press();
    const pan = steps.moves.map(frame);
    steps.release();
    return {
      shapes: ed.getAllShapes().length,
      zoomAfterWheel,
      view: [...ed.canvas.viewportTransform].map((v) => Math.round(v * 100) / 100),
      wheel: window.stats(wheel),
      pan: window.stats(pan),
      all: window.stats([...wheel, ...pan]),
    };
  }, count);
  console.log(
    `wheel zoom and pan over ${figures.shapes} shapes, one frame per input event (Chromium headless, no GPU)`,
  );
  console.log(line('wheel step (60 steps, about the cursor)', figures.wheel));
  console.log(line('pan step (60 middle-button moves)', figures.pan));
  console.log(line('whole sequence', figures.all));
  console.log(
    `  zoom after the wheel steps ${figures.zoomAfterWheel} %, view after the pan [${figures.view.join(', ')}]`,
  );
} finally {
  await browser.close();
}
