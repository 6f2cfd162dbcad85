#!/usr/bin/env python3
"""Launch to first paint: KESTROVANE against a minimal WebKitGTK window.

Both figures are the page's own first-contentful-paint time (the web view's
performance timeline, in epoch milliseconds) minus the moment the process was
asked to start. KESTROVANE is started through WebKitWebDriver (its test switch),
which then reads the figure; the reference program prints it itself.

Run under a display: xvfb-run -a -s "-screen 0 1600x1000x24" bench/host-launch.py [runs]
Needs build/kestrovane (scripts/host.sh build).
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
from driver import Session  # noqa: E402

RUNS = int(sys.argv[1]) if len(sys.argv) > 1 else 5
os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")


def build_reference():
    out = os.path.join(tempfile.gettempdir(), "kestrovane-minimal-webview")
    flags = subprocess.run(
        ["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.split()
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "host-minimal-webview.c"), *flags], check=True)
    return out


def reference_once(binary):
    start = time.time()
    out = subprocess.run([binary], capture_output=True, text=True, timeout=30).stdout.strip()
    return float(out) - start * 1000


def kestrovane_once():
    s = Session()
    try:
        paint = None
        deadline = time.time() + 20
        while paint is None and time.time() < deadline:
            paint = s.sync_script(
                """
              const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');
              return p ? performance.timeOrigin + p.startTime : null;"""
            )
            time.sleep(0.05)
        return paint - s.launched_at * 1000
    finally:
        s.close()


def report(name, samples):
    print(
        f"{name:<34} median {statistics.median(samples):7.0f} ms   "
        f"min {min(samples):6.0f}   max {max(samples):6.0f}   ({len(samples)} runs)"
    )


if __name__ == "__main__":
    reference = build_reference()
    report("minimal WebKitGTK window, static", [reference_once(reference) for _ in range(RUNS)])
    report("KESTROVANE (embedded page)", [kestrovane_once() for _ in range(RUNS)])
