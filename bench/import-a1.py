"""The whole import of the three-page A1 plan in the real window, against
`pdftoppm -r 144 -png` on the same file, both in one run.

Prints: pdftoppm's time (before and after), the import's time from the click
to its closing message, the page thread's longest blocks (a 10 ms heartbeat's
gaps), whether workers here have an off-screen canvas that encodes PNG, and
the web process's memory (resident before, peak after).

Needs `scripts/host.sh build` and a display:
  xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/import-a1.py
"""
import json
import os
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from driver import Session  # noqa: E402

PLAN = os.path.join(ROOT, "tests", "fixtures", "plans", "hall-a1-3pages.pdf")

PROBE = """
  const src = `
    let ok = typeof OffscreenCanvas !== 'undefined';
    let why = ok ? '' : 'no OffscreenCanvas';
    if (ok) {
      try {
        const c = new OffscreenCanvas(64, 64);
        const g = c.getContext('2d');
        g.fillRect(0, 0, 10, 10);
        c.convertToBlob({ type: 'image/png' }).then(
          (b) => postMessage({ ok: b.type === 'image/png', why: b.type }),
          (e) => postMessage({ ok: false, why: String(e) }));
      } catch (e) { postMessage({ ok: false, why: String(e) }); }
    } else postMessage({ ok, why });`;
  const w = new Worker(URL.createObjectURL(new Blob([src], { type: 'text/javascript' })));
  w.onmessage = (e) => { w.terminate(); done(e.data); };
  w.onerror = (e) => done({ ok: false, why: 'worker error ' + e.message });
"""

START = """
  window.__gaps = [];
  let last = performance.now();
  window.__beat = setInterval(() => {
    const now = performance.now();
    window.__gaps.push(now - last);
    last = now;
  }, 10);
  window.__t0 = performance.now();
  window.__t1 = null;
  new MutationObserver(() => {
    const t = document.querySelector('.toast');
    if (t && t.textContent === 'PDF: 3 pages imported' && window.__t1 === null) window.__t1 = performance.now();
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  document.querySelector('[title="Import File (Ctrl+I)"]').click();
  return true;
"""

RESULT = """
  if (window.__t1 === null) return null;
  clearInterval(window.__beat);
  const gaps = window.__gaps.slice().sort((a, b) => b - a);
  return { ms: window.__t1 - window.__t0, longest: gaps.slice(0, 5).map(Math.round),
           over100: gaps.filter((g) => g > 100).length, beats: gaps.length };
"""


def pdftoppm():
    out = tempfile.mkdtemp(prefix="bench-pdftoppm-")
    t = time.perf_counter()
    subprocess.run(["pdftoppm", "-r", "144", "-png", PLAN, os.path.join(out, "p")], check=True)
    dt = time.perf_counter() - t
    subprocess.run(["rm", "-rf", out])
    return dt


def web_process(program_pid):
    out = subprocess.run(["pgrep", "-P", str(program_pid)], capture_output=True, text=True).stdout.split()
    for pid in out:
        with open(f"/proc/{pid}/comm") as f:
            if "WebKitWebProces" in f.read():
                return int(pid)
    return None


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields.get("VmRSS"), fields.get("VmHWM")


def main():
    before = pdftoppm()
    s = Session()
    try:
        with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(PLAN) + "\ntrue\n")
        time.sleep(2)  # start-up settles
        web = web_process(s.program_pid())
        rss_before = memory(web)[0] if web else "?"
        probe = s.script(PROBE)
        s.sync_script(START)
        result = None
        deadline = time.time() + 180
        while result is None and time.time() < deadline:
            time.sleep(0.2)
            result = s.sync_script(RESULT)
        peak = memory(web)[1] if web else "?"
    finally:
        s.close()
    after = pdftoppm()
    print(f"pdftoppm -r 144 -png, 3 A1 pages: {before:.2f} s before, {after:.2f} s after")
    if result is None:
        print("import did not finish within 180 s")
        return 1
    ref = (before + after) / 2
    print(f"import in the real window (click to 'PDF: 3 pages imported'): {result['ms'] / 1000:.2f} s"
          f" = {result['ms'] / 1000 / ref:.2f} x pdftoppm")
    print(f"page thread: longest gaps of a 10 ms heartbeat {result['longest']} ms,"
          f" {result['over100']} gaps over 100 ms of {result['beats']}")
    print(f"off-screen canvas PNG encoding in a worker here: {probe}")
    print(f"web process memory: resident before {rss_before}, peak {peak}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
