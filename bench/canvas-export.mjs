// getExportData(12) on a 1200 × 800 canvas with a background picture and 200
// shapes: time per call, picture size, and the peak memory of the browser's
// processes (resident set, sampled every 5 ms from /proc, and each process's
// own high-water mark).
// Run: npm run build:test-pages && node bench/canvas-export.mjs [runs]
import { readFileSync, readdirSync } from 'node:fs';
import { ms, openCanvasPage } from './canvas-bench-kit.mjs';

const runs = Number(process.argv[2] ?? 3);

/** Every process below this one (the browser and its helpers). */
function descendants(root) {
  const children = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(name));
    } catch {
      // gone meanwhile
    }
  }
  const out = [];
  const walk = (pid) => (children.get(pid) ?? []).forEach((c) => (out.push(c), walk(c)));
  walk(root);
  return out;
}

function statusKb(pid, field) {
  try {
    const m = readFileSync(`/proc/${pid}/status`, 'utf8').match(new RegExp(`^${field}:\\s+(\\d+) kB`, 'm'));
    return m ? Number(m[1]) : 0;
  } catch {
    return 0;
  }
}

const mb = (kb) => `${(kb / 1024).toFixed(0)} MB`;
const totalRss = (pids) => pids.reduce((s, p) => s + statusKb(p, 'VmRSS'), 0);

const { browser, page } = await openCanvasPage();
try {
  await page.evaluate(async () => {
    window.setArea(1200, 800);
    const c = document.createElement('canvas');
    c.width = 2000;
    c.height = 1300;
    const g = c.getContext('2d');
    for (let i = 0; i < 40; i++) {
      g.fillStyle = `hsl(${i * 9}, 40%, ${30 + (i % 5) * 10}%)`;
      g.fillRect((i * 53) % 1900, (i * 97) % 1200, 300, 200);
    }
    window.editor.loadImage(c.toDataURL('image/png'));
    await new Promise((ok) => {
      const wait = () => (window.events.some((e) => e[0] === 'imageLoaded') ? ok() : setTimeout(wait, 20));
      wait();
    });
    window.editor.addShapeObjects(window.mixedShapes(200));
  });
  const pids = descendants(process.pid);
  const hwmBefore = new Map(pids.map((p) => [p, statusKb(p, 'VmHWM')]));
  const baseline = totalRss(pids);
  for (let r = 1; r <= runs; r++) {
    let peak = baseline;
    const sampler = setInterval(() => {
      peak = Math.max(peak, totalRss(pids));
    }, 5);
    const result = await page.evaluate(() => {
      const t = performance.now();
      const data = window.editor.getExportData(12);
      const elapsed = performance.now() - t;
      const bytes = Math.floor(((data.dataUrl.length - 22) * 3) / 4);
      const head = atob(data.dataUrl.slice(22, 22 + 32));
      const size = [0, 4].map((o) => [...head.slice(16 + o, 20 + o)].reduce((v, ch) => v * 256 + ch.charCodeAt(0), 0));
      return { elapsed, bytes, size, aspectRatio: data.aspectRatio };
    });
    clearInterval(sampler);
    peak = Math.max(peak, totalRss(pids));
    console.log(
      `run ${r}: getExportData(12) ${ms(result.elapsed)}, picture ${result.size.join(' × ')} px, PNG ${(result.bytes / 1048576).toFixed(1)} MB, ` +
        `aspect ${result.aspectRatio.toFixed(4)}, peak resident set of the browser ${mb(peak)} (+${mb(peak - baseline)} over ${mb(baseline)} before)`,
    );
  }
  const grown = pids
    .map((p) => [p, statusKb(p, 'VmHWM') - (hwmBefore.get(p) ?? 0), statusKb(p, 'VmHWM')])
    .filter(([, d]) => d > 10240)
    .map(([p, d, hwm]) => `pid ${p}: high-water mark ${mb(hwm)} (+${mb(d)})`);
  console.log(`processes whose own high-water mark grew: ${grown.join('; ') || 'none'}`);
} finally {
  await browser.close();
}
