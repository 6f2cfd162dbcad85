// Retained memory per drawn shape in the whole page (App, as the test page
// app-controller.html mounts it), in Chromium: rectangles are drawn with real pointer
// drags, and after a forced garbage collection the JS heap in use, the DOM
// nodes and the canvases are read at 0, 50, 150 and 300 shapes. Unlike the
// web process's RSS (bench/canvas-memory.py), this leaves out garbage not yet
// collected, so it tells what the page keeps per shape.
//   npm run build:test-pages && node bench/canvas-memory-heap.mjs [shapes]
import { openTestPage } from './canvas-bench-kit.mjs';

const total = Number(process.argv[2] ?? 300);
const marks = [0, 50, 150, 300].filter((m) => m <= total);
if (!marks.includes(total)) marks.push(total);

/**
 * Where the n-th rectangle is drawn: 20 to a row 40 px apart, so that no press
 * lands on the handles of the shape just drawn (which is selected, and whose
 * corner handle would take the press), 20 rows 26 px apart, a second layer of
 * 400 in the gaps between the columns of the first.
 */
function gridPoint(box, n) {
  const col = n % 20;
  const row = Math.floor(n / 20) % 20;
  const layer = Math.floor(n / 400) % 2;
  return { x: box.x + 260 + col * 40 + layer * 20, y: box.y + 60 + row * 26 };
}

const { browser, context, page } = await openTestPage('app-controller.html');
try {
  await page.waitForSelector('.upper-canvas');
  const cdp = await context.newCDPSession(page);
  const box = await page.locator('.upper-canvas').boundingBox();
  const rows = () => page.locator('.layer-row').count();
  async function measure() {
    for (let i = 0; i < 3; i++) await cdp.send('HeapProfiler.collectGarbage');
    const heap = await cdp.send('Runtime.getHeapUsage');
    const dom = await cdp.send('Memory.getDOMCounters');
    const canvases = await page.evaluate(() => document.querySelectorAll('canvas').length);
    return { used: heap.usedSize, nodes: dom.nodes, listeners: dom.jsEventListeners, canvases };
  }
  await page.waitForTimeout(1000);
  const results = [];
  let drawn = 0;
  for (const mark of marks) {
    while (drawn < mark) {
      const before = await rows();
      // the tool panel sits off-screen until the pointer reaches its edge
      await page.evaluate(() => document.querySelector('.tool-panel button[title^="Rectangle"]').click());
      const { x, y } = gridPoint(box, drawn);
      await page.mouse.move(x, y);
      await page.mouse.down();
      await page.mouse.move(x + 8, y + 6);
      await page.mouse.move(x + 16, y + 12);
      await page.mouse.up();
      await page.waitForFunction((n) => document.querySelectorAll('.layer-row').length > n, before);
      drawn += 1;
    }
    const m = await measure();
    results.push({ mark, ...m });
    console.log(
      `  ${String(mark).padStart(4)} shapes   JS heap in use ${(m.used / 1048576).toFixed(2).padStart(7)} MB   ` +
        `DOM nodes ${String(m.nodes).padStart(6)}   listeners ${String(m.listeners).padStart(5)}   canvases ${m.canvases}`,
    );
  }
  const [a, b] = [results[0], results[results.length - 1]];
  if (b.mark > a.mark) {
    const n = b.mark - a.mark;
    console.log(
      `  per shape: JS heap ${((b.used - a.used) / n / 1024).toFixed(1)} kB   DOM nodes ${((b.nodes - a.nodes) / n).toFixed(1)}`,
    );
  }
} finally {
  await browser.close();
}
