#!/usr/bin/env python3
"""The palette's "export pdf" (the current view at ×12 on A4 landscape) in the
program's real window (WebKitGTK): time and the web process's peak memory.

A project file is made here: one page with a 2000 × 1300 plan-like picture and
40 measured lines. In the running program (its test switch, WebKitWebDriver)
the File menu's Open loads it with a scripted dialog answer; then "/", the
words "export pdf" and Enter are typed with real X keys, and a second scripted
answer names the PDF. Timed from Enter to "📄 PDF saved"; the web process's
resident set is sampled every 10 ms from /proc, and its high-water mark (reset
before the export) is printed too. The PDF is read back with pdfinfo and
pdfimages.

Run under a display, after `scripts/host.sh build`:
  xvfb-run -a -s "-screen 0 1600x1000x24" bench/output-pdf-webkit.py [runs]
"""
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
from driver import Session, x_windows  # noqa: E402
from test_host import wait_for  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 2
W, H = 2000, 1300
LIMIT_S = 1800
os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")


def picture_png():
    """Coloured blocks on white, as in a coloured plan."""
    rows = []
    for y in range(H):
        row = bytearray(b"\xff" * (3 * W))
        for i in range(40):
            bx, by = (i * 53) % 1900, (i * 97) % 1200
            if by <= y < by + 200:
                shade = bytes([(i * 37) % 200 + 30, (i * 71) % 200 + 30, (i * 13) % 200 + 30])
                row[3 * bx:3 * (bx + 300)] = shade * 300
        rows.append(b"\x00" + bytes(row))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 6)) + chunk(b"IEND", b""))


def line(i):
    return {"id": f"shape_{i}", "type": "line", "label": "", "fillColor": "transparent", "strokeColor": "#FFB020",
            "strokeWidth": 2, "visible": True, "locked": False, "unit": "m", "createdAt": 1, "updatedAt": 1,
            "start": {"x": 100 + i * 20, "y": 100}, "end": {"x": 150 + i * 20, "y": 600},
            "length": 500, "measurement": 500}


def project_file(path):
    project = {
        "version": "1.0.0", "name": "Bench",
        "pages": [{"id": "page-1", "name": "Page 1", "imageData": "assets/page_0.png", "calibration": None,
                   "shapes": [line(i) for i in range(40)], "width": W, "height": H}],
        "settings": {"primaryUnit": "meters", "secondaryUnit": "feet", "autoSave": True},
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_STORED) as z:
        z.writestr("assets/", b"")
        z.writestr("assets/page_0.png", picture_png())
        z.writestr("project.json", json.dumps(project, indent=2))


def status_kb(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for entry in f:
            if entry.startswith(field + ":"):
                return int(entry.split()[1])
    return 0


def toast(s):
    return s.sync_script("const t = document.querySelector('.toast'); return t ? t.textContent : ''")


def run_once(source, work, run):
    out = os.path.join(work, f"view-{run}.pdf")
    s = Session()
    try:
        if not wait_for(lambda: s.sync_script("return document.querySelector('.page-tab') !== null"), 30):
            raise RuntimeError("the page did not start")
        with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(source) + "\n" + json.dumps(out) + "\n")
        s.sync_script("""
          document.querySelector('[title="File menu"]').click();
          [...document.querySelectorAll('.menu-item')].find((e) => e.textContent.includes('Open')).click();""")
        if not wait_for(lambda: "Project loaded" in toast(s)
                        and not s.sync_script("return !!document.querySelector('.loading-overlay')"), 120):
            raise RuntimeError(f"the project did not open: {toast(s)!r}")
        size = s.sync_script("const c = document.querySelector('.canvas-container canvas'); return [c.width, c.height]")
        time.sleep(3)  # the open's toast runs out
        web = s.web_process_pid()
        if web is None:
            raise RuntimeError("no web process found")
        with open(f"/proc/{web}/clear_refs", "w") as f:
            f.write("5")
        base = status_kb(web, "VmRSS")
        peak = base
        running = True

        def sample():
            nonlocal peak
            while running:
                try:
                    peak = max(peak, status_kb(web, "VmRSS"))
                except FileNotFoundError:
                    return
                time.sleep(0.01)

        sampler = threading.Thread(target=sample)
        sampler.start()
        window = str(x_windows("KESTROVANE")[0])
        subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
        subprocess.run(["xdotool", "key", "slash"], check=True)
        wait_for(lambda: s.sync_script("return document.activeElement?.closest('.command-palette') != null"), 10)
        subprocess.run(["xdotool", "type", "--delay", "20", "export pdf"], check=True)
        t0 = time.perf_counter()
        subprocess.run(["xdotool", "key", "Return"], check=True)
        finished = wait_for(lambda: toast(s).startswith(("📄 PDF saved", "❌")), LIMIT_S)
        seconds = time.perf_counter() - t0
        running = False
        sampler.join()
        hwm = status_kb(web, "VmHWM")
        message = toast(s)
    finally:
        s.close()
    if not finished or not message.startswith("📄"):
        return f"run {run}: no PDF ({message or f'nothing within {LIMIT_S} s'}); web process {base / 1024:.0f} MB before"
    info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
    pages = next((entry.split()[1] for entry in info.splitlines() if entry.startswith("Pages:")), "?")
    images = subprocess.run(["pdfimages", "-list", out], capture_output=True, text=True).stdout.splitlines()[2:]
    picture = "x".join(images[0].split()[3:5]) if images else "?"
    return (f"run {run}: canvas {size[0]} x {size[1]}, picture in the PDF {picture} px, {pages} pages, "
            f"{os.path.getsize(out) / 1e6:.1f} MB; {seconds:6.1f} s from Enter to the toast; web process "
            f"{base / 1024:.0f} MB before, peak {peak / 1024:.0f} MB (+{(peak - base) / 1024:.0f} MB), "
            f"high-water mark {hwm / 1024:.0f} MB")


def main():
    work = tempfile.mkdtemp(prefix="kestrovane-bench-pdf-")
    source = os.path.join(work, "plan.kestrovane")
    project_file(source)
    print(f"load average at start: {os.getloadavg()[0]:.1f}", flush=True)
    for run in range(1, RUNS + 1):
        print(run_once(source, work, run), flush=True)


if __name__ == "__main__":
    main()
