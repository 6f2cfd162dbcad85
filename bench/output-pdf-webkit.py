#!/usr/bin/env python3
"""The palette's "export pdf" (the current view at ×12 on A4 landscape) and
"export png" (the current view at ×2), and the print dialog's "Save as PNG" at
quality 6 (the whole canvas at ×6), in the program's real window (WebKitGTK):
time and the web process's peak memory.

A project file is made here: one page with a 2000 × 1300 plan-like picture and
40 measured lines. In the running program (its test switch, WebKitWebDriver)
the File menu's Open loads it with a scripted dialog answer; then "/", the
words "export pdf" and Enter are typed with real X keys, and a second scripted
answer names the PDF. Timed from Enter to "📄 PDF saved"; the web process's
resident set is sampled every 10 ms from /proc, and its high-water mark (reset
before the export) is printed too. The PDF is read back with pdfinfo and
pdfimages.

With --before BINARY an older build of the program (its build/kestrovane,
copied aside under the same file name) is measured in the same run, each run
of it just before this tree's; the pictures the two builds wrote are then
compared pixel by pixel (the PDF's image as pdfimages extracts it, the PNG as
png-compare.mjs decodes it with Node's zlib).

Run under a display, after `scripts/host.sh build`:
  xvfb-run -a -s "-screen 0 1600x1000x24" bench/output-pdf-webkit.py [runs] [--before BINARY] [--only pdf|png|dialog-png]
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
import driver  # noqa: E402
from driver import Session, x_windows  # noqa: E402
from test_host import wait_for  # noqa: E402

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
                row[3 * bx : 3 * (bx + 300)] = shade * 300
        rows.append(b"\x00" + bytes(row))
    return driver.rgb_png(W, H, b"".join(rows))


def line(i):
    return {
        "id": f"shape_{i}",
        "type": "line",
        "label": "",
        "fillColor": "transparent",
        "strokeColor": "#FFB020",
        "strokeWidth": 2,
        "visible": True,
        "locked": False,
        "unit": "m",
        "createdAt": 1,
        "updatedAt": 1,
        "start": {"x": 100 + i * 20, "y": 100},
        "end": {"x": 150 + i * 20, "y": 600},
        "length": 500,
        "measurement": 500,
    }


def project_file(path):
    project = {
        "version": "1.0.0",
        "name": "Bench",
        "pages": [
            {
                "id": "page-1",
                "name": "Page 1",
                "imageData": "assets/page_0.png",
                "calibration": None,
                "shapes": [line(i) for i in range(40)],
                "width": W,
                "height": H,
            }
        ],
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
    # the page thread can be busy for longer than the driver waits for a script
    try:
        return s.sync_script("const t = document.querySelector('.toast'); return t ? t.textContent : ''")
    except (TimeoutError, OSError):
        return ""


def palette(s, words):
    """Types the palette command with real X keys; Enter is left to the caller."""
    window = str(x_windows("KESTROVANE")[0])
    subprocess.run(["xdotool", "windowfocus", "--sync", window], check=True, timeout=10)
    subprocess.run(["xdotool", "key", "slash"], check=True)
    wait_for(lambda: s.sync_script("return document.activeElement?.closest('.command-palette') != null"), 10)
    subprocess.run(["xdotool", "type", "--delay", "20", words], check=True)


def click_save_png_at_quality_6(s):
    """The print dialog (File menu, Print…) with quality 6; the start is its "Save as PNG"."""
    s.sync_script(
        """
      document.querySelector('[title="File menu"]').click();
      [...document.querySelectorAll('.menu-item')].find((e) => e.textContent.includes('Print')).click();"""
    )
    if not wait_for(lambda: s.sync_script("return !!document.querySelector('.modal input[type=range]')"), 30):
        raise RuntimeError("the print dialog did not open")
    s.sync_script(
        """
      const r = document.querySelector('.modal input[type=range]');
      r.value = '6';
      r.dispatchEvent(new Event('input', { bubbles: true }));
      r.dispatchEvent(new Event('change', { bubbles: true }));"""
    )
    time.sleep(0.5)


STEPS = {
    # name: (output suffix, how it is started, the toast that ends it)
    "pdf": (".pdf", lambda s: palette(s, "export pdf"), "📄 PDF saved"),
    "png": (".png", lambda s: palette(s, "export png"), "🖼 PNG saved"),
    "dialog-png": (".png", click_save_png_at_quality_6, "🖼 PNG saved"),
}


def run_once(source, work, run, step, label):
    suffix, prepare, done = STEPS[step]
    out = os.path.join(work, f"{step}-{label}-{run}{suffix}")
    s = Session()
    try:
        if not wait_for(lambda: s.sync_script("return document.querySelector('.page-tab') !== null"), 30):
            raise RuntimeError("the page did not start")
        with open(os.path.join(s.fakes, "dialog-answers.jsonl"), "w") as f:
            f.write(json.dumps(source) + "\n" + json.dumps(out) + "\n")
        s.sync_script(
            """
          document.querySelector('[title="File menu"]').click();
          [...document.querySelectorAll('.menu-item')].find((e) => e.textContent.includes('Open')).click();"""
        )
        if not wait_for(
            lambda: "Project loaded" in toast(s)
            and not s.sync_script("return !!document.querySelector('.loading-overlay')"),
            120,
        ):
            raise RuntimeError(f"the project did not open: {toast(s)!r}")
        size = s.sync_script(
            "const c = document.querySelector('.canvas-container canvas'); return [c.width, c.height]"
        )
        time.sleep(3)  # the open's toast runs out
        web = s.web_process_pid()
        if web is None:
            raise RuntimeError("no web process found")
        prepare(s)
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
        t0 = time.perf_counter()
        if step == "dialog-png":
            s.sync_script(
                """[...document.querySelectorAll('.action-btn')].find((b) => b.textContent.includes('PNG')).click();"""
            )
        else:
            subprocess.run(["xdotool", "key", "Return"], check=True)
        finished = wait_for(lambda: toast(s).startswith((done, "❌")), LIMIT_S)
        seconds = time.perf_counter() - t0
        running = False
        sampler.join()
        hwm = status_kb(web, "VmHWM")
        message = toast(s)
    finally:
        s.close()
    head = f"{label:>9} {step:>10} run {run}:"
    if not finished or not message.startswith(done):
        return (
            None,
            f"{head} nothing written ({message or f'nothing within {LIMIT_S} s'}); web process {base / 1024:.0f} MB before",
        )
    if suffix == ".pdf":
        info = subprocess.run(["pdfinfo", out], capture_output=True, text=True).stdout
        pages = next((entry.split()[1] for entry in info.splitlines() if entry.startswith("Pages:")), "?")
        images = subprocess.run(
            ["pdfimages", "-list", out], capture_output=True, text=True
        ).stdout.splitlines()[2:]
        picture = "x".join(images[0].split()[3:5]) if images else "?"
        what = f"picture in the PDF {picture} px, {pages} pages"
    else:
        w, h = struct.unpack(">II", open(out, "rb").read(24)[16:24])
        what = f"PNG {w}x{h} px"
    return out, (
        f"{head} canvas {size[0]} x {size[1]}, {what}, "
        f"{os.path.getsize(out) / 1e6:.1f} MB; {seconds:6.1f} s to the toast; web process "
        f"{base / 1024:.0f} MB before, peak {peak / 1024:.0f} MB (+{(peak - base) / 1024:.0f} MB), "
        f"high-water mark {hwm / 1024:.0f} MB"
    )


def ppm_difference(a_path, b_path):
    """Which samples of two binary PPM files differ: how many, by how much, in which rows."""

    def read(path):
        data = open(path, "rb").read()
        fields, at = [], 0
        while len(fields) < 4:
            while data[at : at + 1].isspace():
                at += 1
            end = at
            while not data[end : end + 1].isspace():
                end += 1
            fields.append(data[at:end])
            at = end
        return int(fields[1]), int(fields[2]), data[at + 1 :]

    wa, ha, a = read(a_path)
    wb, hb, b = read(b_path)
    if (wa, ha) != (wb, hb):
        return f"sizes differ: {wa} x {ha} against {wb} x {hb}"
    stride = 3 * wa
    differ = worst = 0
    rows, columns = [], set()
    for y in range(ha):
        ra, rb = a[y * stride : (y + 1) * stride], b[y * stride : (y + 1) * stride]
        if ra == rb:
            continue
        rows.append(y)
        for i, (x, z) in enumerate(zip(ra, rb)):
            if x != z:
                differ += 1
                worst = max(worst, abs(x - z))
                columns.add(i // 3)
    return (
        f"{differ} of {len(a)} samples differ (pdfimages), by at most {worst}, in {len(rows)} rows "
        f"(first {rows[:6]}) and {len(columns)} columns (first {sorted(columns)[:6]})"
    )


def compare(before, after):
    """How far the two pictures differ: identical, or the count of differing samples and the largest difference."""
    if before.endswith(".pdf"):
        rows = []
        for path in (before, after):
            prefix = path[:-4] + "-img"
            subprocess.run(["pdfimages", "-f", "1", "-l", "1", path, prefix], check=True)
            rows.append(prefix + "-000.ppm")
        if subprocess.run(["cmp", "-s", *rows]).returncode == 0:
            result = "identical pixels (pdfimages)"
        else:
            result = ppm_difference(*rows)
        for r in rows:
            os.remove(r)
        return result
    return subprocess.run(
        ["node", os.path.join(HERE, "png-compare.mjs"), before, after],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.strip()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("runs", nargs="?", type=int, default=2)
    parser.add_argument(
        "--before", metavar="BINARY", help="an older build of the program, measured first in each run"
    )
    parser.add_argument(
        "--only", choices=list(STEPS), action="append", help="measure only these (repeatable)"
    )
    args = parser.parse_args()
    programs = [("this tree", driver.PROGRAM)]
    if args.before:
        programs.insert(0, ("before", os.path.abspath(args.before)))
    work = tempfile.mkdtemp(prefix="kestrovane-bench-pdf-")
    source = os.path.join(work, "plan.kestrovane")
    project_file(source)
    print(f"load average at start: {os.getloadavg()[0]:.1f}", flush=True)
    for step in args.only or list(STEPS):
        for run in range(1, args.runs + 1):
            outputs = []
            for label, binary in programs:
                driver.PROGRAM = binary
                out, line = run_once(source, work, run, step, label.replace(" ", "-"))
                outputs.append(out)
                print(line, f"(load {os.getloadavg()[0]:.1f})", flush=True)
            if len(outputs) == 2 and all(outputs) and run == 1:
                print(
                    f"{'':>9} {step:>10} run {run}: before against this tree: {compare(*outputs)}", flush=True
                )
            for out in outputs:
                if out:
                    os.remove(out)


if __name__ == "__main__":
    main()
