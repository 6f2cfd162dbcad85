#!/usr/bin/env python3
"""Launch to first paint: KESTROVANE against a minimal WebKitGTK window.

Two measures, each in rounds in which the programs run in turn (the order
turned round each round, so that a change of the machine's load falls on all
of them); with --before BINARY an older build of the program (its
build/kestrovane) runs in the same rounds:

1. Seen on screen: bench/paint-watch.c starts the program itself (as a user
   does, no driver) and watches the screen until the page's first frame is
   there (the colour #222222: the minimal page's ground, KESTROVANE's page
   tabs and status bar; its window and web view show #1a1a1a before). KESTROVANE's first
   frame is the one that shows "New project created": the page mounts, makes
   the new project and sets the toast in one task, before the engine paints.
2. The page's own timeline, read through WebKitWebDriver (KESTROVANE's test
   switch; the reference prints its own): launch to navigation (timeOrigin)
   and navigation to first contentful paint, the start script's size (the
   module script of index.html, fetched back from the page), and what ran
   before the paint: when the modules had run (DOMContentLoaded follows the
   module script) and the page's own marks ("page modules evaluated", "page
   mounted") where the build has them. It checks that the toast is there.

Run under a display:
  xvfb-run -a -s "-screen 0 1600x1000x24" bench/host-launch.py [runs] [--before BINARY]
Needs build/kestrovane (scripts/host.sh build).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "desktop"))
import driver  # noqa: E402
from driver import Session  # noqa: E402

os.environ.setdefault("GSETTINGS_BACKEND", "memory")
os.environ.setdefault("NO_AT_BRIDGE", "1")

TOAST = "New project created"
MARKS = ("page modules evaluated", "page mounted")

# Read once the paint is there: the timeline as offsets from the navigation.
TIMELINE = """
  const p = performance.getEntriesByType('paint').find(e => e.name === 'first-contentful-paint');
  if (!p) return null;
  const toast = [...document.querySelectorAll('.toast')].some(t => t.textContent.includes(arguments[0]));
  const nav = performance.getEntriesByType('navigation')[0] || {};
  const files = performance.getEntriesByType('resource')
    .filter(r => /\\.(js|css)$/.test(new URL(r.name).pathname))
    .map(r => ({ name: new URL(r.name).pathname, start: r.startTime, end: r.responseEnd }));
  const marks = Object.fromEntries(performance.getEntriesByType('mark').map(m => [m.name, m.startTime]));
  return { origin: performance.timeOrigin, paint: p.startTime, toast, files, marks,
           contentLoaded: nav.domContentLoadedEventStart ?? null };"""

SCRIPT_SIZE = """
  const src = document.querySelector('script[type=module][src]').src;
  fetch(src).then(r => r.arrayBuffer()).then(b => done([new URL(src).pathname, b.byteLength]),
                                              e => done([src, String(e)]));"""


def compile_c(source, name, packages, libs=()):
    out = os.path.join(tempfile.gettempdir(), name)
    flags = subprocess.run(
        ["pkg-config", "--cflags", "--libs", *packages], capture_output=True, text=True, check=True
    ).stdout.split()
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, source), *flags, *libs], check=True)
    return out


def build_reference():
    return compile_c("host-minimal-webview.c", "kestrovane-minimal-webview", ["webkit2gtk-4.1", "gtk+-3.0"])


def build_watch():
    return compile_c("paint-watch.c", "kestrovane-paint-watch", ["x11"])


def seen_once(watch, command, home):
    """Milliseconds from the start of `command` to its first frame on screen."""
    env = dict(os.environ)
    for name in ("DATA", "CACHE", "CONFIG"):
        env[f"XDG_{name}_HOME"] = os.path.join(home, name.lower())
    for attempt in range(3):
        out = subprocess.run([watch, "222222", "20000", *command], capture_output=True, text=True, env=env)
        if out.returncode == 0:
            return float(out.stdout)
        print(f"  (a start of {command[0]} failed and is tried again: {out.stderr.strip()})", file=sys.stderr)
    sys.exit(f"{command[0]}: three starts failed")


def reference_once(binary):
    start = time.time() * 1000
    out = subprocess.run([binary], capture_output=True, text=True, timeout=30).stdout.split()
    origin, paint = float(out[0]), float(out[1])
    return {"launch": paint - start, "navigation": origin - start, "paint": paint - origin}


def kestrovane_once(binary, want_size):
    """One start; a start whose driver stopped answering (a loaded machine) is tried again."""
    for attempt in range(3):
        try:
            return kestrovane_start(binary, want_size)
        except (driver.WebDriverError, OSError) as e:
            print(f"  (a start of {binary} failed and is tried again: {e})", file=sys.stderr)
    sys.exit(f"{binary}: three starts failed")


def kestrovane_start(binary, want_size):
    driver.PROGRAM = binary
    s = Session()
    try:
        seen = None
        deadline = time.time() + 20
        while seen is None and time.time() < deadline:
            seen = s.sync_script(TIMELINE, TOAST)
            if seen is None:
                time.sleep(0.02)
        if seen is None:
            sys.exit(f"{binary}: no first paint within 20 s")
        start = s.launched_at * 1000
        run = {
            "launch": seen["origin"] + seen["paint"] - start,
            "navigation": seen["origin"] - start,
            "paint": seen["paint"],
            "toast": seen["toast"],
            "contentLoaded": seen["contentLoaded"],
            "marks": seen["marks"],
            "files": seen["files"],
        }
        if want_size:
            run["script"] = s.script(SCRIPT_SIZE)
        return run
    finally:
        s.close()


def med(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def line(name, runs, reference=None):
    launch = [r["launch"] for r in runs]
    text = (
        f"{name:<30} launch to paint median {med(launch):6.0f} ms (min {min(launch):5.0f}, "
        f"max {max(launch):5.0f}); navigation at {med([r['navigation'] for r in runs]):5.0f}, "
        f"paint {med([r['paint'] for r in runs]):5.0f} ms after it"
    )
    if reference:
        text += f"; {med(launch) / med([r['launch'] for r in reference]):.2f} x the minimal window"
    print(text)


def phases(runs):
    """What ran between the navigation and the paint, medians in ms after the navigation."""
    names = sorted({f["name"] for r in runs for f in r["files"]})
    for n in names:
        got = [f for r in runs for f in r["files"] if f["name"] == n]
        print(
            f"    {n:<44} requested {med([f['start'] for f in got]):5.0f}, "
            f"arrived {med([f['end'] for f in got]):5.0f}"
        )
    for m in MARKS:
        at = med([r["marks"].get(m) for r in runs])
        if at is not None:
            print(f"    mark '{m}'{'':<{30 - len(m)}} {at:5.0f}")
    print(f"    modules run (DOMContentLoaded)           {med([r['contentLoaded'] for r in runs]):5.0f}")
    print(f"    first paint                              {med([r['paint'] for r in runs]):5.0f}")
    if not all(r["toast"] for r in runs):
        print(f"    (the first paint lacked '{TOAST}' in {sum(not r['toast'] for r in runs)} runs)")


def load_average():
    with open("/proc/loadavg") as f:
        return " ".join(f.read().split()[:3])


def main():
    parser = argparse.ArgumentParser(
        description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter
    )
    parser.add_argument("runs", nargs="?", type=int, default=10)
    parser.add_argument(
        "--before", metavar="BINARY", help="an older build of the program, run in the same rounds"
    )
    args = parser.parse_args()

    programs = [("this tree", driver.PROGRAM)]
    if args.before:
        programs.insert(0, ("before", os.path.abspath(args.before)))
    reference = build_reference()
    watch = build_watch()
    home = tempfile.mkdtemp(prefix="kestrovane-bench-launch-")

    print(f"1. seen on screen; load average at the start: {load_average()}")
    seen = {"minimal": []} | {label: [] for label, _ in programs}
    for i in range(args.runs):
        order = [("minimal", [reference, "--stay"])] + [(label, [binary]) for label, binary in programs]
        if i % 2:
            order.reverse()
        for label, command in order:
            seen[label].append(seen_once(watch, command, home))
    print(f"   load average at the end: {load_average()}  ({args.runs} rounds)")
    minimal = statistics.median(seen["minimal"])
    for label, samples in seen.items():
        name = "minimal WebKitGTK window" if label == "minimal" else f"KESTROVANE, {label}"
        text = (
            f"   {name:<27} launch to first frame median {statistics.median(samples):6.0f} ms "
            f"(min {min(samples):5.0f}, max {max(samples):5.0f})"
        )
        if label != "minimal":
            text += f"; {statistics.median(samples) / minimal:.2f} x the minimal window"
        print(text)
    shutil.rmtree(home, ignore_errors=True)

    print(f"2. the page's own timeline; load average at the start: {load_average()}")
    results = {"minimal": []} | {label: [] for label, _ in programs}
    for i in range(args.runs):
        order = [("minimal", None)] + programs
        if i % 2:
            order.reverse()
        for label, binary in order:
            if binary is None:
                results[label].append(reference_once(reference))
            else:
                results[label].append(kestrovane_once(binary, want_size=(i == 0)))
    print(f"load average at the end: {load_average()}  ({args.runs} rounds)")
    line("minimal WebKitGTK window", results["minimal"])
    for label, _ in programs:
        runs = results[label]
        line(f"KESTROVANE, {label}", runs, results["minimal"])
        path, size = runs[0]["script"]
        print(f"    start script {path}: {size} bytes ({size / 1024:.1f} KiB)")
        phases(runs)


if __name__ == "__main__":
    main()
