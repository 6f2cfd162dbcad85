// Runs one benchmark of canvas-inpage.js on the canvas test page in Chromium and
// prints its figures as one JSON line. Called by bench/canvas-frames.py.
//   node bench/canvas-frames-chromium.mjs DIST_TEST_DIR "benchPanZoom(2000, 5)"
import { resolve } from 'node:path';
import { openCanvasPage } from './canvas-bench-kit.mjs';

const [dir, call] = process.argv.slice(2);
const { browser, page } = await openCanvasPage(resolve(dir));
try {
  console.log(JSON.stringify(await page.evaluate(`window.${call}`)));
} finally {
  await browser.close();
}
