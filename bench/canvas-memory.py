#!/usr/bin/env python3
"""Memory of the web process while shapes are drawn in the real window.

Starts KESTROVANE (through WebKitWebDriver, its test switch), draws rectangles
with real X pointer drags (xdotool) on the canvas, and prints the web process's
resident and proportional set size at the start and after 100, 250 and 500
shapes (counted from the layer rows, so a drag the page missed is not taken
for a shape), 20 s after the last drag, and the growth per shape. The RSS holds
garbage the engine has not collected yet; bench/canvas-memory-heap.mjs gives
what the page keeps per shape after a forced collection.

Run under a display: xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/canvas-memory.py [shapes]
Needs build/kestrovane (scripts/host.sh build).
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
from driver import Session, x_windows  # noqa: E402

TOTAL = int(sys.argv[1]) if len(sys.argv) > 1 else 500
MARKS = sorted({0, 100, 250, TOTAL} - {m for m in (100, 250) if m > TOTAL})
IDLE_S = 20
os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")


def memory_kb(pid):
    """(RSS, PSS) in kB from /proc."""
    fields = {}
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0].endswith(":"):
                fields[parts[0][:-1]] = int(parts[1]) if parts[1].isdigit() else 0
    return fields.get("Rss", 0), fields.get("Pss", 0)


def shapes_shown(s):
    return s.sync_script("return document.querySelectorAll('.layer-row').length")


def grid_point(left, top, n):
    """Where the n-th rectangle is drawn: 20 to a row 40 px apart, so that no
    press lands on a handle of the shape just drawn (it is selected, and its
    corner handle would take the press), 20 rows 26 px apart, and a second
    layer of 400 in the gaps between the columns of the first."""
    col, row, layer = n % 20, (n // 20) % 20, (n // 400) % 2
    return int(left + 260 + col * 40 + layer * 20), int(top + 60 + row * 26)


def xdo(*args):
    subprocess.run(["xdotool", *map(str, args)], check=True)


def main():
    s = Session()
    try:
        deadline = time.time() + 20
        while not x_windows("KESTROVANE") and time.time() < deadline:
            time.sleep(0.1)
        while (
            not s.sync_script("return !!document.querySelector('.upper-canvas')") and time.time() < deadline
        ):
            time.sleep(0.1)
        window = x_windows("KESTROVANE")[0]
        geo = dict(
            pair.split("=")
            for pair in subprocess.run(
                ["xdotool", "getwindowgeometry", "--shell", str(window)], capture_output=True, text=True
            ).stdout.split()
        )
        wx, wy = int(geo["X"]), int(geo["Y"])
        box = s.sync_script(
            "const r = document.querySelector('.upper-canvas').getBoundingClientRect();"
            "return [r.left, r.top, r.width, r.height];"
        )
        web = s.web_process_pid()
        time.sleep(2)
        rows = []
        drawn = 0
        lost = 0
        for mark in MARKS:
            while drawn < mark:
                before = shapes_shown(s)
                s.sync_script("document.querySelector('.tool-panel button[title^=\"Rectangle\"]').click()")
                x, y = grid_point(wx + box[0], wy + box[1], drawn)
                xdo(
                    "mousemove",
                    x,
                    y,
                    "mousedown",
                    "1",
                    "mousemove",
                    x + 8,
                    y + 6,
                    "mousemove",
                    x + 16,
                    y + 12,
                    "mouseup",
                    "1",
                )
                # the next drag waits for this one's row; a drag the page missed counts as lost
                deadline = time.time() + 5
                while shapes_shown(s) <= before and time.time() < deadline:
                    time.sleep(0.02)
                if shapes_shown(s) <= before:
                    lost += 1
                drawn += 1
            time.sleep(1.5)
            count = shapes_shown(s)
            rss, pss = memory_kb(web)
            rows.append((count, rss, pss))
            print(
                f"  after {mark:4d} drags ({count:4d} shapes)   web process RSS {rss / 1024:7.1f} MB   "
                f"PSS {pss / 1024:7.1f} MB",
                flush=True,
            )
        time.sleep(IDLE_S)
        rss, pss = memory_kb(web)
        print(
            f"  {IDLE_S} s later, no input          web process RSS {rss / 1024:7.1f} MB   PSS {pss / 1024:7.1f} MB"
        )
        if lost:
            print(f"  drags that made no shape: {lost}")
        (n0, r0, p0), (n1, r1, p1) = rows[0], rows[-1]
        if n1 > n0:
            print(
                f"  growth per shape: RSS {(r1 - r0) / (n1 - n0):.1f} kB   PSS {(p1 - p0) / (n1 - n0):.1f} kB"
            )
        if len(rows) > 2 and n1 > rows[-2][0]:
            (na, ra, pa) = rows[-2]
            print(
                f"  growth per shape from {na} to {n1} shapes: RSS {(r1 - ra) / (n1 - na):.1f} kB   "
                f"PSS {(p1 - pa) / (n1 - na):.1f} kB"
            )
    finally:
        s.close()


if __name__ == "__main__":
    main()
