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
    const wheel = [];
    for (let i = 0; i < 60; i++) {
      // in to 6.7×, out to 0.33×, back in to about 0.9×
      const deltaY = i < 20 ? -100 : i < 50 ? 100 : -100;
      wheel.push(
        frame(() =>
          wrapper.dispatchEvent(
            new WheelEvent('wheel', {
              deltaY,
              clientX: box.left + 300 + i * 5,
              clientY: box.top + 300,
              bubbles: true,
              cancelable: true,
            }),
          ),
        ),
      );
    }
    const zoomAfterWheel = ed.getZoomLevel();
    const pan = [];
    layer.dispatchEvent(
      new MouseEvent('mousedown', {
        button: 1,
        buttons: 4,
        clientX: box.left + 600,
        clientY: box.top + 400,
        bubbles: true,
      }),
    );
    for (let i = 1; i <= 60; i++) {
      const x = box.left + 600 + Math.round(Math.sin(i / 6) * 200);
      const y = box.top + 400 + i * 3;
      pan.push(
        frame(() =>
          document.dispatchEvent(
            new MouseEvent('mousemove', { button: 1, buttons: 4, clientX: x, clientY: y, bubbles: true }),
          ),
        ),
      );
    }
    document.dispatchEvent(
      new MouseEvent('mouseup', { button: 1, clientX: box.left + 600, clientY: box.top + 580, bubbles: true }),
    );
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
