// Pointer-move cost over the canvas at 5,000 shapes: the canvas's move rule
// (pointer coordinates, snap search over every object, the snap ring) on top of
// the surface's own move handling, near snap candidates and away from them, and
// the redraw that a moved ring asks for.
// Run: npm run build:test-pages && node bench/canvas-pointer.mjs [count]
import { line, ms, openCanvasPage } from './canvas-bench-kit.mjs';

const count = Number(process.argv[2] ?? 5000);
const { browser, page } = await openCanvasPage();
try {
  const figures = await page.evaluate((n) => {
    const ed = window.editor;
    ed.addShapeObjects(window.mixedShapes(n));
    ed.canvas.renderAll();
    window.setProps({ currentTool: 'line' });
    const layer = ed.canvas.upperCanvasEl;
    const box = layer.getBoundingClientRect();
    const move = (x, y) =>
      layer.dispatchEvent(new MouseEvent('mousemove', { clientX: box.left + x, clientY: box.top + y, bubbles: true }));
    // points on rectangle corners (ring shown) and in the strip below the shapes (no candidate)
    const near = [];
    const far = [];
    for (let i = 1; i < 5000 && near.length < 300; i += 5)
      near.push([((i * 37) % 1100) + 20 + 3, ((i * 53) % 650) + 20 + 2]);
    for (let k = 0; k < 300; k++) far.push([20 + ((k * 97) % 1100), 700 + (k % 10)]);
    const timeMoves = (points) =>
      points.map(([x, y]) => {
        const t = performance.now();
        move(x, y);
        return performance.now() - t;
      });
    const nearTimes = timeMoves(near);
    const ringShown = ed.snap.ring?.visible === true;
    const total = { near: nearTimes, far: timeMoves(far) };
    // the surface's own move handling alone, without the canvas's listeners
    const ours = ed.canvas.__eventListeners['mouse:move'].slice();
    ed.canvas.off('mouse:move');
    const surface = { near: timeMoves(near), far: timeMoves(far) };
    for (const h of ours) ed.canvas.on('mouse:move', h);
    // one redraw with the ring in front
    move(near[0][0], near[0][1]);
    const renders = [];
    for (let r = 0; r < 10; r++) {
      const t = performance.now();
      ed.canvas.renderAll();
      renders.push(performance.now() - t);
    }
    const s = window.stats;
    return {
      shapes: ed.getAllShapes().length,
      ringShown,
      totalNear: s(total.near),
      totalFar: s(total.far),
      surfaceNear: s(surface.near),
      surfaceFar: s(surface.far),
      render: s(renders),
    };
  }, count);
  console.log(`pointer move over ${figures.shapes} shapes (Chromium headless, no GPU)`);
  console.log(line('move near a corner (ring shown), total', figures.totalNear));
  console.log(line('move near a corner, surface alone', figures.surfaceNear));
  console.log(line('move with no candidate, total', figures.totalFar));
  console.log(line('move with no candidate, surface alone', figures.surfaceFar));
  console.log(
    `  canvas's share (snap search and ring): near ${ms(figures.totalNear.median - figures.surfaceNear.median)}, away ${ms(figures.totalFar.median - figures.surfaceFar.median)} (medians)`,
  );
  console.log(line('full redraw with the ring (coalesced per frame)', figures.render));
  console.log(`  ring shown after the near moves: ${figures.ringShown}`);
} finally {
  await browser.close();
}
