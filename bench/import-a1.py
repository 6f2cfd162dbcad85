"""The whole import of the three-page A1 plan in the real window, against
`pdftoppm -r 144 -png` on the same file, both in one run.

Prints: pdftoppm's time (before and after each import), the import's time
from the click to its closing message, the page thread's longest blocks (a
10 ms heartbeat's gaps, with when they began, and the CPU time the page's thread used), the workers the page started and
when they answered, whether workers here have an off-screen canvas that encodes
PNG, the web process's memory (resident before, peak after, and its resident
memory sampled every 5 ms: the highest of each 100 ms from the click) and the
machine's load average.

Given several program binaries (say an older build and this one), imports once
with each, in order, in the same run.

Needs `scripts/host.sh build` and a display:
  xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/import-a1.py [binary...]
"""
import json
import os
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
import driver  # noqa: E402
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
  window.__blocks = [];
  window.__events = [];
  const Base = window.Worker;
  let made = 0;
  window.Worker = class extends Base {
    constructor(url, options) {
      super(url, options);
      const id = ++made, name = String(url).split('/').pop();
      window.__events.push([Math.round(performance.now() - window.__t0), 'start ' + id + ' ' + name]);
      this.addEventListener('message', (e) => {
        const k = e.data && (e.data.kind || (e.data.dataUrl ? 'png' : '?'));
        window.__events.push([Math.round(performance.now() - window.__t0), id + ' ' + k +
          (e.data && e.data.image ? ' p' + e.data.image.pageNumber : '')]);
      });
    }
  };
  let last = performance.now();
  window.__beat = setInterval(() => {
    const now = performance.now();
    if (now - last > 100) window.__blocks.push([Math.round(last - window.__t0), Math.round(now - last)]);
    window.__gaps.push(now - last);
    last = now;
  }, 10);
  window.__t0 = performance.now();
  window.__t1 = null;
  new MutationObserver(() => {
    const t = document.querySelector('.toast');
    if (t && t.textContent === 'PDF: 3 pages imported' && window.__t1 === null) {
      window.__t1 = performance.now();
      window.__events.push([Math.round(window.__t1 - window.__t0), 'toast']);
    }
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  document.querySelector('[title="Import File (Ctrl+I)"]').click();
  return true;
"""

RESULT = """
  if (window.__t1 === null) return null;
  clearInterval(window.__beat);
  const gaps = window.__gaps.slice().sort((a, b) => b - a);
  return { ms: window.__t1 - window.__t0, longest: gaps.slice(0, 5).map(Math.round),
           over100: gaps.filter((g) => g > 100).length, beats: gaps.length,
           blocks: window.__blocks, events: window.__events };
"""


def pdftoppm():
    out = tempfile.mkdtemp(prefix="bench-pdftoppm-")
    t = time.perf_counter()
    subprocess.run(["pdftoppm", "-r", "144", "-png", PLAN, os.path.join(out, "p")], check=True)
    dt = time.perf_counter() - t
    subprocess.run(["rm", "-rf", out])
    return dt


def memory(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.strip()
    return fields.get("VmRSS"), fields.get("VmHWM")


class ResidentTrace(threading.Thread):
    """The web process's resident memory every 5 ms, in MB, with the time in ms from `start()`."""

    def __init__(self, pid):
        super().__init__(daemon=True)
        self.pid = pid
        self.samples = []
        self.stopping = threading.Event()

    def run(self):
        t0 = time.perf_counter()
        while not self.stopping.is_set():
            try:
                with open(f"/proc/{self.pid}/statm") as f:
                    pages = int(f.read().split()[1])
            except OSError:
                return
            ms = (time.perf_counter() - t0) * 1000
            self.samples.append((round(ms), pages * os.sysconf("SC_PAGE_SIZE") // 1_000_000))
            time.sleep(0.005)

    def stop(self):
        self.stopping.set()
        self.join()

    def summary(self, step_ms=100):
        """The highest sample of each `step_ms` and when the highest of all came."""
        if not self.samples:
            return "no samples"
        steps = {}
        for ms, mb in self.samples:
            k = ms // step_ms
            steps[k] = max(steps.get(k, 0), mb)
        at, top = max(self.samples, key=lambda s: s[1])
        line = " ".join(str(steps[k]) for k in sorted(steps))
        return f"highest {top} MB at {at} ms; per {step_ms} ms: {line}"


def thread_cpu_s(pid, tid):
    """CPU time (user + system) a thread has used, in seconds."""
    with open(f"/proc/{pid}/task/{tid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def import_once(binary):
    """One import in a fresh program; the figures, or None when it did not finish."""
    driver.PROGRAM = binary
    s = Session()
    try:
        with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(PLAN) + "\ntrue\n")
        time.sleep(2)  # start-up settles
        web = s.web_process_pid()
        rss_before = memory(web)[0] if web else "?"
        probe = s.script(PROBE)
        cpu_before = thread_cpu_s(web, web) if web else None
        trace = ResidentTrace(web) if web else None
        if trace:
            trace.start()
        s.sync_script(START)
        result = None
        deadline = time.time() + 180
        while result is None and time.time() < deadline:
            time.sleep(0.2)
            result = s.sync_script(RESULT)
        peak = memory(web)[1] if web else "?"
        if trace:
            trace.stop()
        cpu = thread_cpu_s(web, web) - cpu_before if web else None
    finally:
        s.close()
    if result is not None:
        result.update(
            probe=probe, rss_before=rss_before, peak=peak, cpu=cpu, trace=trace.summary() if trace else "?"
        )
    return result


def main():
    binaries = sys.argv[1:] or [driver.PROGRAM]
    load_before = os.getloadavg()
    refs = [pdftoppm()]
    results = []
    for binary in binaries:
        results.append(import_once(binary))
        refs.append(pdftoppm())
    print(
        "load average (1, 5, 15 min): "
        + " / ".join(f"{v:.1f}" for v in load_before)
        + " before, "
        + " / ".join(f"{v:.1f}" for v in os.getloadavg())
        + " after"
    )
    print(
        "pdftoppm -r 144 -png, 3 A1 pages: "
        + ", ".join(f"{r:.2f} s" for r in refs)
        + " (before and after each import)"
    )
    for i, (binary, result) in enumerate(zip(binaries, results)):
        print(f"--- {binary}")
        if result is None:
            print("import did not finish within 180 s")
            continue
        ref = (refs[i] + refs[i + 1]) / 2
        print(
            f"import in the real window (click to 'PDF: 3 pages imported'): {result['ms'] / 1000:.2f} s"
            f" = {result['ms'] / 1000 / ref:.2f} x pdftoppm (mean of the runs around it, {ref:.2f} s)"
        )
        print(
            f"page thread: longest gaps of a 10 ms heartbeat {result['longest']} ms,"
            f" {result['over100']} gaps over 100 ms of {result['beats']}"
        )
        print("blocks over 100 ms (start ms after the click, length ms):", result["blocks"])
        if result["cpu"] is not None:
            print(
                f"page thread's own CPU time from the click to the end: {result['cpu']:.2f} s"
                " (blocks longer than the CPU it used were waits for a processor)"
            )
        print("workers and their answers (ms after the click):", result["events"])
        print(f"off-screen canvas PNG encoding in a worker here: {result['probe']}")
        print(f"web process memory: resident before {result['rss_before']}, peak {result['peak']}")
        print(f"resident from the click (MB): {result['trace']}")
    return 0 if all(results) else 1


if __name__ == "__main__":
    sys.exit(main())
