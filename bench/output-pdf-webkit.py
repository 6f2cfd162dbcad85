#!/usr/bin/env python3
"""The palette's "export pdf" (the current view at ×12 on A4 landscape) in the
program's real window (WebKitGTK): time and the page's peak memory.

The program is started through WebKitWebDriver (its test switch) and its window
is pointed at the test page that mounts the whole application with its
controller reachable (dist-test/app-controller.html, served here on the
loopback address), since no menu entry reaches this export yet. The page gets a
2000 × 1300 background picture and 40 lines; the save dialog and the write are
stubbed inside the page, so only the page's own work is measured. Figures: the
web process's resident set sampled every 10 ms from /proc and its own
high-water mark, for the flow as built (the picture streamed into the PDF as
deflated RGB rows) and for the PDF writer's own PNG path on the same picture.

Run under a display, after `npm run build:test-pages` and `scripts/host.sh build`:
  xvfb-run -a -s "-screen 0 1600x1000x24" bench/output-pdf-webkit.py [runs] [flow|writer|both]
"""
import functools
import http.server
import os
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "desktop"))
from driver import Session  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 2
# "flow", "writer" or both
WHICH = sys.argv[2] if len(sys.argv) > 2 else "both"
LIMIT_S = 1800
DIST_TEST = os.path.join(ROOT, "dist-test")
os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")


def serve():
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=DIST_TEST)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def descendants(pid):
    out = subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split()
    found = [int(p) for p in out]
    for child in list(found):
        found += descendants(child)
    return found


def status_kb(pid, field):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith(field + ":"):
                    return int(line.split()[1])
    except FileNotFoundError:
        pass
    return 0


def web_process(program):
    for pid in descendants(program):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().startswith("WebKitWebProc"):  # the name is cut to 15 characters
                    return pid
        except FileNotFoundError:
            pass
    raise RuntimeError("no web process found")


SETUP = """
  const wait = (test) => new Promise((ok) => { const t = () => test() ? ok() : setTimeout(t, 50); t(); });
  const reportUrl = arguments[0];
  wait(() => window.__app && window.__app.canvasEditor && document.querySelector('.page-tab')).then(async () => {
    const ctl = window.__app;
    const c = document.createElement('canvas');
    c.width = 2000; c.height = 1300;
    const g = c.getContext('2d');
    for (let i = 0; i < 40; i++) {
      g.fillStyle = `hsl(${i * 9}, 40%, ${30 + (i % 5) * 10}%)`;
      g.fillRect((i * 53) % 1900, (i * 97) % 1200, 300, 200);
    }
    const line = (i) => ({ id: 'shape_' + i, type: 'line', label: '', fillColor: 'transparent',
      strokeColor: '#FFB020', strokeWidth: 2, visible: true, locked: false, unit: 'm', createdAt: 1,
      updatedAt: 1, start: { x: 100 + i * 20, y: 100 }, end: { x: 150 + i * 20, y: 600 },
      length: 500, measurement: 500 });
    const page = { ...ctl.currentPage, imageData: c.toDataURL('image/png'), originalWidth: 2000,
      originalHeight: 1300, shapes: Array.from({ length: 40 }, (_, i) => line(i)) };
    ctl.currentProject = { ...ctl.currentProject, pages: [page] };
    ctl.isLoading = true;
    ctl.canvasEditor.loadPage(page);
    await wait(() => !ctl.isLoading);
    // the host stays out of the measurement: a save path at once, the bytes only counted
    Object.assign(ctl.host, {
      saveDialog: async () => '/bench/view.pdf',
      writeFile: async (path, bytes) => { window.__written = bytes.length; },
      focusWindow: async () => {},
    });
    window.__reportUrl = reportUrl;
    done([ctl.canvasEditor.getCanvasWidth(), ctl.canvasEditor.getCanvasHeight()]);
  });
"""

FLOW = """
  const t = performance.now();
  window.__written = 0;
  window.__app.quickExportPDF().then(() => done({ ms: performance.now() - t, bytes: window.__written }),
                                     (e) => done({ error: String(e) }));
"""

# the same picture through the PDF writer's own PNG path (decoded whole, split, filtered, deflated)
WRITER_PATH = """
  import(window.__reportUrl).then((report) => {
    const t = performance.now();
    const data = window.__app.canvasEditor.getExportData(12);
    const doc = report.createPDF(data.dataUrl, data.aspectRatio, window.__app.canvasEditor.getAllShapes());
    const bytes = doc.output('arraybuffer').byteLength;
    done({ ms: performance.now() - t, bytes });
  }, (e) => done({ error: String(e) }));
"""


def measure(script, server, report):
    s = Session()
    try:
        s._call("POST", f"/session/{s.id}/timeouts", {"script": LIMIT_S * 1000})
        s._call("POST", f"/session/{s.id}/url", {"url": f"http://127.0.0.1:{server.server_address[1]}/app-controller.html"})
        size = s.script(SETUP, report, timeout=120)
        web = web_process(s.program_pid())
        time.sleep(1)
        baseline = status_kb(web, "VmRSS")
        peak = baseline
        running = True

        def sample():
            nonlocal peak
            while running:
                peak = max(peak, status_kb(web, "VmRSS"))
                time.sleep(0.01)

        sampler = threading.Thread(target=sample)
        sampler.start()
        try:
            result = s.script(script, timeout=LIMIT_S + 30)
        except Exception:  # the driver's time-out: the figures reached so far still count
            result = {"error": f"did not finish within {LIMIT_S} s"}
        running = False
        sampler.join()
        return size, baseline, peak, status_kb(web, "VmHWM"), result
    finally:
        s.close()


def main():
    assets = os.listdir(os.path.join(DIST_TEST, "assets"))
    report = "/assets/" + next(a for a in assets if a.startswith("report-") and a.endswith(".js"))
    server = serve()
    try:
        variants = [("export pdf as built", FLOW, "flow"), ("writer's own PNG path", WRITER_PATH, "writer")]
        for name, script, key in variants:
            if WHICH not in (key, "both"):
                continue
            for run in range(1, RUNS + 1):
                size, base, peak, hwm, result = measure(script, server, report)
                if "error" in result:
                    print(f"{name:<24} run {run}: {result['error']}; web process resident {base / 1024:5.0f} MB "
                          f"before, peak {peak / 1024:5.0f} MB (+{(peak - base) / 1024:.0f} MB) meanwhile", flush=True)
                    continue
                print(f"{name:<24} run {run}: canvas {size[0]} × {size[1]} → picture {size[0] * 12} × {size[1] * 12} px, "
                      f"{result['ms'] / 1000:6.1f} s, PDF {result['bytes'] / 1e6:5.1f} MB; web process resident "
                      f"{base / 1024:5.0f} MB before, peak {peak / 1024:5.0f} MB (+{(peak - base) / 1024:.0f} MB), "
                      f"high-water mark {hwm / 1024:5.0f} MB", flush=True)
    finally:
        server.shutdown()


if __name__ == "__main__":
    main()
