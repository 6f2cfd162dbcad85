// Shared set-up of the canvas benchmarks: Chromium headless on the canvas test
// page (served straight from dist-test/), a mixed list of shape records, and
// small statistics. Build the test pages first: npm run build:test-pages
import { chromium } from 'playwright-core';
import { resolve, join, normalize, sep } from 'node:path';

const testPages = resolve(import.meta.dirname, '../dist-test');
const ORIGIN = 'http://bench.invalid';

/** A browser and one test page (built into `root`), in a 1200 × 800 window. */
export async function openTestPage(file, root = testPages) {
  const browser = await chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox',
      '--disable-gpu',
      '--no-first-run',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
  const context = await browser.newContext({ viewport: { width: 1200, height: 800 } });
  await context.route(`${ORIGIN}/**`, (route) => {
    const path = normalize(join(root, new URL(route.request().url()).pathname));
    if (!path.startsWith(root + sep)) return route.abort();
    return route.fulfill({ path });
  });
  const page = await context.newPage();
  await page.goto(`${ORIGIN}/${file}`);
  return { browser, context, page };
}

/** A browser and the canvas page (built into `root`) mounted alone in a 1200 × 716 area. */
export async function openCanvasPage(root = testPages) {
  const { browser, page } = await openTestPage('canvas.html', root);
  await page.waitForSelector('body[data-ready="true"]', { state: 'attached' });
  // in-page helpers: a mixed record list, statistics and the frame benchmarks
  await page.addScriptTag({ path: join(import.meta.dirname, 'canvas-inpage.js') });
  return { browser, page };
}

export const ms = (v) => `${v.toFixed(2)} ms`;

/** One line of figures: median, 95th percentile and maximum. */
export function line(label, s) {
  return `  ${label.padEnd(44)} median ${ms(s.median).padStart(10)}   p95 ${ms(s.p95).padStart(10)}   max ${ms(s.max).padStart(10)}   (n=${s.n})`;
}
