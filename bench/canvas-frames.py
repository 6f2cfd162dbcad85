#!/usr/bin/env python3
"""Canvas frames in both engines, before and after a change, in one run.

For each build of the canvas test page (this tree's dist-test/, and with
--before REV the same page built from an older commit) it runs the benchmarks
of bench/canvas-inpage.js in WebKitGTK (the program's engine, through
bench/webkit-page.c) and in Chromium, and prints the figures side by side:
  - the engine's floor: frames that change only a 10 x 10 px patch, the least
    a frame with a visible change costs in that engine on this machine (under
    Xvfb WebKitGTK composites in software, so this floor is far above 16.7 ms
    on a loaded machine);
  - wheel-zoom and pan at 2,000 shapes: requestAnimationFrame intervals, so the
    engine's painting counts, after a warm-up pass, five timed passes;
  - the snap search per pointer move at 5,000 shapes (script time of each move)
    and the number of full redraws the moves caused;
  - one history step (an edit and its snapshot) and one undo at 2,000 shapes.

Run under a display: xvfb-run -a -s "-screen 0 1600x1000x24" python3 bench/canvas-frames.py [--before REV]...
Build the test pages first: npm run build:test-pages
"""
import argparse
import functools
import http.server
import json
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(HERE)
BENCHES = [
    ("engine floor: frames that change a 10 x 10 px patch", "benchFloor(5)", [("frames", "frames")]),
    ("pan/zoom frame interval, 2,000 shapes", "benchPanZoom(2000, 5)", [("frames", "frames")]),
    (
        "pan/zoom frame interval, 2,000 shapes over an 8-megapixel picture",
        "benchPanZoomPicture(2000, 5)",
        [("frames", "frames")],
    ),
    (
        "redraws at rest, 2,000 shapes over an 8-megapixel picture",
        "benchPictureRedraw(2000, 5)",
        [("first", "first drawing"), ("zoom", "new zoom level"), ("same", "same view")],
    ),
    (
        "snap search per move, 5,000 shapes",
        "benchSnap(5000, 100)",
        [("script", "move handler"), ("frames", "frame interval")],
    ),
    ("history at 2,000 shapes", "benchHistory(2000, 20)", [("step", "edit + snapshot"), ("undo", "undo")]),
]


def build_webkit_page():
    out = os.path.join(tempfile.gettempdir(), "kestrovane-webkit-page")
    flags = subprocess.run(
        ["pkg-config", "--cflags", "--libs", "webkit2gtk-4.1", "gtk+-3.0"],
        capture_output=True,
        text=True,
        check=True,
    ).stdout.split()
    subprocess.run(["cc", "-O2", "-o", out, os.path.join(HERE, "webkit-page.c"), *flags], check=True)
    return out


def build_before(rev):
    """The canvas test page of commit `rev`, built into a temporary folder."""
    tree = tempfile.mkdtemp(prefix="kestrovane-before-")
    subprocess.run(
        ["git", "-C", REPO, "worktree", "add", "--detach", tree, rev], check=True, capture_output=True
    )
    os.symlink(os.path.join(REPO, "node_modules"), os.path.join(tree, "node_modules"))
    out = os.path.join(tree, "dist-test")
    subprocess.run(
        ["npx", "vite", "build", "--config", "vite.test-pages.config.ts", "--logLevel", "error"],
        cwd=tree,
        check=True,
    )
    return tree, out


def serve(folder):
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), functools.partial(Quiet, directory=folder))
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


def run_webkit(binary, folder, call):
    server = serve(folder)
    try:
        with open(os.path.join(HERE, "canvas-inpage.js")) as f:
            inpage = f.read()
        runner = (
            inpage
            + """
;(function wait() {
  if (document.body?.dataset.ready !== 'true') return setTimeout(wait, 20);
  Promise.resolve(window.%s).then(
    (r) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify(r)),
    (e) => window.webkit.messageHandlers.bench.postMessage(JSON.stringify({ error: String(e) })));
})();"""
            % call
        )
        with tempfile.NamedTemporaryFile("w", suffix=".js", delete=False) as f:
            f.write(runner)
        url = f"http://127.0.0.1:{server.server_address[1]}/canvas.html"
        out = subprocess.run([binary, url, f.name, "1800"], capture_output=True, text=True, timeout=1860)
        os.unlink(f.name)
        if out.returncode != 0:
            raise RuntimeError(out.stderr.strip())
        return json.loads(out.stdout.strip().splitlines()[-1])
    finally:
        server.shutdown()


def run_chromium(folder, call):
    out = subprocess.run(
        ["node", os.path.join(HERE, "canvas-frames-chromium.mjs"), folder, call],
        capture_output=True,
        text=True,
        timeout=1860,
        check=True,
    )
    return json.loads(out.stdout.strip().splitlines()[-1])


def cell(s):
    return f"med {s['median']:7.2f}  p95 {s['p95']:7.2f}  max {s['max']:7.2f}  mean {s['mean']:7.2f} ms"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument(
        "--before",
        action="append",
        default=[],
        help="commit whose canvas page is measured beside this tree's (may be repeated)",
    )
    parser.add_argument(
        "--only", help="run only the benchmarks whose call starts with one of these (comma-separated)"
    )
    args = parser.parse_args()
    binary = build_webkit_page()
    builds = []
    cleanup = []
    for rev in args.before:
        tree, before = build_before(rev)
        cleanup.append(tree)
        builds.append((f"before ({rev})", before))
    builds.append(("now", os.path.join(REPO, "dist-test")))
    try:
        for title, call, figures in BENCHES:
            if args.only and not any(call.startswith(p) for p in args.only.split(",")):
                continue
            print(f"== {title}")
            for engine in ("WebKitGTK", "Chromium"):
                for name, folder in builds:
                    r = (
                        run_webkit(binary, folder, call)
                        if engine == "WebKitGTK"
                        else run_chromium(folder, call)
                    )
                    if "error" in r:
                        print(f"  {engine:<9} {name:<18} error: {r['error']}")
                        continue
                    for key, label in figures:
                        extra = (
                            f"  full redraws {r['fullRedraws']}"
                            if key == "frames" and "fullRedraws" in r
                            else ""
                        )
                        print(f"  {engine:<9} {name:<18} {label:<16} {cell(r[key])}{extra}")
            sys.stdout.flush()
    finally:
        for tree in cleanup:
            subprocess.run(["git", "-C", REPO, "worktree", "remove", "--force", tree], capture_output=True)


if __name__ == "__main__":
    main()
