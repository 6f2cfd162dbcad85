#!/usr/bin/env bash
# The native host: build, test and run.
#   scripts/host.sh build   configure and build into build/ (embeds the built dist/)
#   scripts/host.sh test    build, run the unit tests (ctest), then the desktop tests under Xvfb
#   scripts/host.sh run     build and start the program (needs a display)
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build"

build() {
  if [[ ! -f "$ROOT/dist/index.html" ]]; then
    echo "host.sh: dist/ is missing (no dist/index.html): build the page first with 'npm run build'." >&2
    exit 1
  fi
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build "$BUILD" -j "$(nproc)"
}

desktop_tests() {
  export GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1
  # One display for the whole run; the tests start the program under it.
  xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
    python3 -m unittest discover -s "$ROOT/tests/desktop" -p 'test_*.py' -v
}

need_display() {
  if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
    echo "host.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set); KESTROVANE is a windowed program and cannot start." >&2
    exit 1
  fi
}

case "${1:-}" in
  build)
    build
    ;;
  test)
    build
    (cd "$BUILD" && ctest --output-on-failure -j "$(nproc)")
    desktop_tests
    ;;
  run)
    # Said before building, so that nobody waits for a build that cannot be shown.
    need_display
    build
    exec "$BUILD/kestrovane"
    ;;
  *)
    echo "usage: scripts/host.sh build|test|run" >&2
    exit 2
    ;;
esac
