#!/usr/bin/env python3
"""Open and Save of a 10-page project with 8-megapixel PNG backgrounds in the
real window, against `zip -0` plus `unzip -p` of the same content.

The project file is made here (10 plan-like 3264 x 2448 PNGs and project.json,
stored). In the running program (its test switch, WebKitWebDriver) the File
menu's Open and Save As run with scripted dialog answers and are timed from
the click to the end the user sees: Open until the busy layer is gone (first
page on the canvas), Save As until "✅ Project saved". The web process's peak
resident memory (VmHWM, reset before each step) is printed with each.

With --before BINARY an older build of the program (its build/kestrovane, copied
aside under the same file name) is measured in the same run, before this tree's.

With --phases the page's own steps are printed under each figure: the marks
and measures that the file operations leave in the page's User Timing
(page/files/timing.ts), in ms from the click, and the first animation frame
after the end (the picture drawn). A build without those marks shows only
the end.

Run under a display: xvfb-run -a -s "-screen 0 1600x1000x24" bench/files-save-open.py [pages] [--before BINARY] [--phases]
"""
import argparse
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
import driver  # noqa: E402
from driver import Session  # noqa: E402

PAGES = 10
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
                row[3 * x : 3 * x + 3] = b"\x90\x90\x90"
            if (y // 200) % 3 == 0:  # hatched areas and labels: some noise
                start = rnd.randrange(W - 1600)
                row[3 * start : 3 * start + 4800] = rnd.randbytes(4800)
        rows.append(b"\x00" + bytes(row))
    return driver.rgb_png(W, H, b"".join(rows))


def project_json(pages):
    return json.dumps(
        {
            "version": "1.0.0",
            "name": "Bench",
            "pages": [
                {
                    "id": f"page-{i + 1}",
                    "name": f"Page {i + 1}",
                    "imageData": f"assets/page_{i}.png",
                    "calibration": None,
                    "shapes": [],
                    "width": W,
                    "height": H,
                }
                for i in range(pages)
            ],
            "settings": {"primaryUnit": "meters", "secondaryUnit": "feet", "autoSave": True},
        },
        indent=2,
    )


def reset_peak(pid):
    with open(f"/proc/{pid}/clear_refs", "w") as f:
        f.write("5")


def peak_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) / 1024
    return float("nan")


# Clicks a File menu item; window.__bench gets the time in ms once the toast
# with `until` has been shown and the busy layer is gone after it (the two need
# not be seen at once: the toast runs out after 2 s, and the busy layer of an
# Open stays until the first page is on the canvas). A failure toast ends the
# wait, and so does the time limit, with what was seen, so that a step that
# never ends is reported instead of waited for.
TIMED = """
const [item, until, limitMs] = arguments;
window.__bench = null;
performance.clearMarks();
performance.clearMeasures();
const toasts = [];
let seen = false;
const t0 = performance.now();
// the step's marks and measures in ms from the click, and the next frame after the end
const done = (r) => {
  const since = (e) => ({ name: e.name, at: e.startTime - t0, ms: e.duration });
  r.marks = performance.getEntriesByType('mark').map(since);
  r.measures = performance.getEntriesByType('measure').map(since);
  let framed = false;
  const finish = () => { if (!framed) { framed = true; window.__bench = r; } };
  requestAnimationFrame(() => { r.frame = performance.now() - t0; finish(); });
  setTimeout(finish, 2000);
};
document.querySelector('[title="File menu"]').click();
[...document.querySelectorAll('.menu-item')].find((e) => e.textContent.includes(item)).click();
const check = () => {
  const toast = document.querySelector('.toast')?.textContent ?? '';
  const overlay = document.querySelector('.loading-overlay');
  const ms = performance.now() - t0;
  if (toast && toasts[toasts.length - 1] !== toast) toasts.push(toast);
  if (toast.startsWith('❌')) return done({ error: toast, toasts, ms });
  if (toast.includes(until)) seen = true;
  if (seen && overlay === null) return done({ ms, toasts });
  if (ms > limitMs) return done({ error: 'no end after ' + Math.round(ms) + ' ms', toasts,
                                  busy: overlay ? overlay.textContent.trim() : null });
  setTimeout(check, 4);
};
check();
"""

LIMIT_S = 300


def timed(session, item, until):
    session.sync_script(TIMED, item, until, LIMIT_S * 1000)
    while True:
        result = session.sync_script("return window.__bench")
        if result:
            return result
        time.sleep(0.05)


def make_content(work):
    content = os.path.join(work, "content")
    os.makedirs(os.path.join(content, "assets"))
    for i in range(PAGES):
        with open(os.path.join(content, "assets", f"page_{i}.png"), "wb") as f:
            f.write(plan_png(i))
    with open(os.path.join(content, "project.json"), "w") as f:
        f.write(project_json(PAGES))
    return content


def reference(work, content, names):
    """zip -0 and unzip -p of the same content: seconds for each."""
    ref = os.path.join(work, "ref.zip")
    t = time.perf_counter()
    subprocess.run(["zip", "-q", "-0", ref] + names, cwd=content, check=True)
    zip_s = time.perf_counter() - t
    t = time.perf_counter()
    with open(os.devnull, "wb") as sink:
        subprocess.run(["unzip", "-p", ref], stdout=sink, check=True)
    unzip_s = time.perf_counter() - t
    os.remove(ref)
    return zip_s, unzip_s


# What the page's marks and measures mean, in the order of the steps.
PHASES = {
    "open": [
        ("mark", "open:dialog", "dialog answered"),
        ("mark", "open:bytes", "file handed over (host read)"),
        ("measure", "open:zip+json", "zip directory, project.json, repairs"),
        ("measure", "open:pictures", "pictures into the model's form"),
        ("mark", "open:read", "reader done"),
        ("mark", "open:installed", "project installed, toast"),
        ("mark", "open:view-updated", "view updated"),
        ("mark", "open:load-started", "page load started"),
        ("mark", "page-load:decoded", "picture decoded"),
        ("mark", "page-load:done", "page loaded"),
        ("end", None, "busy layer gone"),
        ("frame", None, "next frame (picture drawn)"),
    ],
    "save": [
        ("mark", "save:dialog", "dialog answered"),
        ("mark", "save:snapshot", "shapes normalised, snapshot"),
        ("measure", "save:json", "project.json"),
        ("measure", "save:allocate", "archive buffer"),
        ("measure", "save:decode", "pictures decoded (or copied) into the archive"),
        ("measure", "save:crc", "CRC-32"),
        ("mark", "save:archive", "archive built"),
        ("mark", "save:written", "bytes written (host write)"),
        ("mark", "save:done", "saved, toast"),
        ("end", None, "busy layer gone"),
        ("frame", None, "next frame"),
    ],
}


def print_phases(kind, r):
    """The page's steps of one operation: marks at their time from the click, measures as sums."""
    previous = 0.0
    for what, name, label in PHASES[kind]:
        if what == "measure":
            entries = [m for m in r.get("measures", []) if m["name"] == name]
            if entries:
                total = sum(m["ms"] for m in entries)
                print(f"      {label:40} {'':8}  {total:7.0f} ms in {len(entries)}")
            continue
        at = {"end": r.get("ms"), "frame": r.get("frame")}.get(what)
        if what == "mark":
            at = next((m["at"] for m in r.get("marks", []) if m["name"] == name), None)
        if at is None:
            continue
        print(f"      {label:40} {at:8.0f}  {at - previous:+7.0f} ms")
        previous = at


def run_program(binary, source, saved):
    """Open then Save As in the program `binary`: the two results with the web process's peaks."""
    driver.PROGRAM = binary
    s = Session()
    try:
        deadline = time.time() + 20
        while time.time() < deadline and not s.sync_script(
            "return document.querySelector('.page-tab') !== null"
        ):
            time.sleep(0.2)
        time.sleep(1.0)
        web = s.web_process_pid()
        if web is None:
            sys.exit(f"no web process of {binary} (the program's file must be named kestrovane)")
        with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(source) + "\n" + json.dumps(saved) + "\n")
        reset_peak(web)
        opened = timed(s, "Open", "Project loaded")
        opened["peak"] = peak_mb(web)
        time.sleep(2.5)  # the open's toast runs out
        reset_peak(web)
        wrote = timed(s, "Save As", "Project saved") if "error" not in opened else {"error": "not run"}
        wrote["peak"] = peak_mb(web)
    finally:
        s.close()
    return opened, wrote


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("pages", nargs="?", type=int, default=10)
    parser.add_argument(
        "--before",
        metavar="BINARY",
        help="an older build of the program, measured in the same run beside this tree's",
    )
    parser.add_argument(
        "--phases",
        action="store_true",
        help="print the page's own steps of each operation (its User Timing marks)",
    )
    args = parser.parse_args()
    global PAGES
    PAGES = args.pages

    work = tempfile.mkdtemp(prefix="kestrovane-bench-files-")
    content = make_content(work)
    names = ["assets/"] + [f"assets/page_{i}.png" for i in range(PAGES)] + ["project.json"]
    source = os.path.join(work, "source.kestrovane")
    with zipfile.ZipFile(source, "w", zipfile.ZIP_STORED) as z:
        for n in names:
            z.write(os.path.join(content, n), n)
    size_mb = os.path.getsize(source) / 1e6

    programs = [("this tree", driver.PROGRAM)]
    if args.before:
        programs.insert(0, ("before", os.path.abspath(args.before)))
    refs = [reference(work, content, names)]
    results = []
    for label, binary in programs:
        saved = os.path.join(work, f"saved-{len(results)}.kestrovane")
        opened, wrote = run_program(binary, source, saved)
        refs.append(reference(work, content, names))
        intact = same = False
        if "error" not in wrote:
            with zipfile.ZipFile(saved) as out, zipfile.ZipFile(source) as src:
                intact = out.testzip() is None
                same = all(
                    out.read(f"assets/page_{i}.png") == src.read(f"assets/page_{i}.png") for i in range(PAGES)
                )
        results.append((label, opened, wrote, intact, same))

    zip_s = min(r[0] for r in refs)
    unzip_s = min(r[1] for r in refs)
    ref_s = zip_s + unzip_s
    print(f"{PAGES} pages of {W} x {H} PNG, project file {size_mb:.1f} MB")
    print(
        f"zip -0 + unzip -p of the same content       {ref_s * 1000:8.0f} ms  (zip {zip_s * 1000:.0f}, "
        f"unzip {unzip_s * 1000:.0f}; best of {len(refs)}, around each program)"
    )
    for label, opened, wrote, intact, same in results:
        print(f"{label}:")
        for kind, name, r in (
            ("open", "Open (to first page shown)", opened),
            ("save", "Save As (to 'Project saved')", wrote),
        ):
            figure = (
                f"{r['ms']:8.0f} ms" if "error" not in r else f"failed: {r['error']} {r.get('toasts', '')}"
            )
            print(f"  {name:33} {figure}  web process peak {r['peak']:5.0f} MB")
            if args.phases and "error" not in r:
                print_phases(kind, r)
        if "error" not in opened and "error" not in wrote:
            total = opened["ms"] + wrote["ms"]
            print(
                f"  {'save + open':33} {total:8.0f} ms  = {total / 1000 / ref_s:.1f} x the reference (goal: at most 2 x);"
                f" saved file intact: {intact}, pictures unchanged: {same}"
            )
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
