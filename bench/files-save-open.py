#!/usr/bin/env python3
"""Open and Save of a 10-page project with 8-megapixel PNG backgrounds in the
real window, against `zip -0` plus `unzip -p` of the same content.

The project file is made here (10 plan-like 3264 x 2448 PNGs and project.json,
stored). In the running program (its test switch, WebKitWebDriver) the File
menu's Open and Save As run with scripted dialog answers and are timed from
the click to the end the user sees: Open until the busy layer is gone (first
page on the canvas), Save As until "✅ Project saved". The web process's peak
resident memory (VmHWM, reset before each step) is printed with each.

Run under a display: xvfb-run -a -s "-screen 0 1600x1000x24" bench/files-save-open.py [pages]
"""
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
from driver import Session  # noqa: E402

PAGES = int(sys.argv[1]) if len(sys.argv) > 1 else 10
W, H = 3264, 2448  # 7.99 megapixels
os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")


def plan_png(seed):
    """A plan-like RGB picture: white, a grid, walls and some hatching."""
    rnd = random.Random(seed)
    white = b"\xff\xff\xff"
    rows = []
    walls = {rnd.randrange(H) for _ in range(60)}
    for y in range(H):
        if y % 48 == 0 or y in walls:
            row = bytearray(b"\x90\x90\x90" * W)
        else:
            row = bytearray(white * W)
            for x in range(0, W, 48):
                row[3 * x:3 * x + 3] = b"\x90\x90\x90"
            if (y // 200) % 3 == 0:  # hatched areas and labels: some noise
                start = rnd.randrange(W - 1600)
                row[3 * start:3 * start + 4800] = rnd.randbytes(4800)
        rows.append(b"\x00" + bytes(row))
    raw = zlib.compress(b"".join(rows), 6)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xffffffff)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", raw) + chunk(b"IEND", b""))


def project_json(pages):
    return json.dumps({
        "version": "1.0.0", "name": "Bench",
        "pages": [{"id": f"page-{i + 1}", "name": f"Page {i + 1}", "imageData": f"assets/page_{i}.png",
                   "calibration": None, "shapes": [], "width": W, "height": H} for i in range(pages)],
        "settings": {"primaryUnit": "meters", "secondaryUnit": "feet", "autoSave": True},
    }, indent=2)


def web_process(pid):
    for child in subprocess.run(["pgrep", "-P", str(pid)], capture_output=True, text=True).stdout.split():
        with open(f"/proc/{child}/comm") as f:
            if f.read().strip().startswith("WebKitWebProces"):
                return int(child)
    return None


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


# Clicks a File menu item; window.__bench gets the time in ms once `until` holds.
TIMED = """
const [item, until] = arguments;
window.__bench = null;
const done = (r) => { window.__bench = r; };
const t0 = performance.now();
document.querySelector('[title="File menu"]').click();
[...document.querySelectorAll('.menu-item')].find((e) => e.textContent.includes(item)).click();
const check = () => {
  const toast = document.querySelector('.toast')?.textContent ?? '';
  const busy = document.querySelector('.loading-overlay') !== null;
  if (toast.startsWith('❌')) return done({ error: toast });
  if (toast.includes(until) && !busy) return done({ ms: performance.now() - t0, toast });
  requestAnimationFrame(check);
};
check();
"""


def timed(session, item, until):
    session.sync_script(TIMED, item, until)
    while True:
        result = session.sync_script("return window.__bench")
        if result:
            print(session.sync_script("const t = window.__T || []; return t.map(([n, v], i) => n + ' ' + (i ? Math.round(v - t[i-1][1]) : 0)).join(', ')"))
            return result
        time.sleep(0.05)


def main():
    work = tempfile.mkdtemp(prefix="kestrovane-bench-files-")
    content = os.path.join(work, "content")
    os.makedirs(os.path.join(content, "assets"))
    for i in range(PAGES):
        with open(os.path.join(content, "assets", f"page_{i}.png"), "wb") as f:
            f.write(plan_png(i))
    with open(os.path.join(content, "project.json"), "w") as f:
        f.write(project_json(PAGES))
    names = ["assets/"] + [f"assets/page_{i}.png" for i in range(PAGES)] + ["project.json"]
    source = os.path.join(work, "source.kestrovane")
    with zipfile.ZipFile(source, "w", zipfile.ZIP_STORED) as z:
        for n in names:
            z.write(os.path.join(content, n), n)
    size_mb = os.path.getsize(source) / 1e6

    # the reference: zip -0 and unzip -p of the same content
    ref = os.path.join(work, "ref.zip")
    t = time.perf_counter()
    subprocess.run(["zip", "-q", "-0", ref] + names, cwd=content, check=True)
    zip_s = time.perf_counter() - t
    t = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        subprocess.run(["unzip", "-p", ref], stdout=sink, check=True)
    unzip_s = time.perf_counter() - t

    saved = os.path.join(work, "saved.kestrovane")
    s = Session()
    try:
        deadline = time.time() + 20
        while time.time() < deadline and not s.sync_script("return document.querySelector('.page-tab') !== null"):
            time.sleep(0.2)
        time.sleep(1.0)
        web = web_process(s.program_pid())
        with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(source) + "\n" + json.dumps(saved) + "\n")
        reset_peak(web)
        opened = timed(s, "Open", "Project loaded")
        open_peak = peak_mb(web)
        time.sleep(2.5)  # the open's toast runs out
        reset_peak(web)
        wrote = timed(s, "Save As", "Project saved")
        save_peak = peak_mb(web)
    finally:
        s.close()
    if "error" in opened or "error" in wrote:
        sys.exit(f"failed: {opened} {wrote}")
    intact = zipfile.ZipFile(saved).testzip() is None
    same = all(zipfile.ZipFile(saved).read(f"assets/page_{i}.png") == zipfile.ZipFile(source).read(f"assets/page_{i}.png")
               for i in range(PAGES))

    ref_s = zip_s + unzip_s
    print(f"{PAGES} pages of {W} x {H} PNG, project file {size_mb:.1f} MB; saved file intact: {intact}, pictures unchanged: {same}")
    print(f"zip -0 + unzip -p of the same content      {ref_s * 1000:8.0f} ms  (zip {zip_s * 1000:.0f}, unzip {unzip_s * 1000:.0f})")
    print(f"Open in the window (to first page shown)   {opened['ms']:8.0f} ms  web process peak {open_peak:7.0f} MB")
    print(f"Save As in the window (to 'Project saved') {wrote['ms']:8.0f} ms  web process peak {save_peak:7.0f} MB")
    print(f"save + open                                 {opened['ms'] + wrote['ms']:8.0f} ms  = "
          f"{(opened['ms'] + wrote['ms']) / 1000 / ref_s:.1f} x the reference (goal: at most 2 x)")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
