#!/usr/bin/env bash
# The Windows build of the host: the core, the Win32 backend and the program
# kestrovane.exe (no web view, so no page), cross-built with Debian's mingw-w64
# (C++20, posix threads), and their tests, run under Wine by CTest: first those
# without a window, then under Xvfb those of the window, the questions and the
# program itself (started, found by its title and size, closed). Installs what
# it needs from Debian: the cross compiler, Wine, Xvfb, GoogleTest's sources,
# and brotli's source package (its decoder and encoder are built for Windows).
# The page must be built first (npm run build): the tests read the embedded page.
#   scripts/windows.sh          build into build-windows/ and run the tests
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build-windows"
DEPS="$BUILD/deps"

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
apt_get() { DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 "$@"; }

PACKAGES=(g++-mingw-w64-x86-64-posix wine64 googletest dpkg-dev xvfb xauth xdotool x11-utils)
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[windows] installing Debian packages: ${missing[*]}"
  apt_get update -qq
  apt_get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# brotli's sources, from the same archive as the installed packages: source
# entries are added beside the binary entries when the machine has none. The
# newest source (a security update) is taken where it can be fetched; where
# the security archive serves no sources, the main archive's is taken and a
# warning says so. The decoder only ever reads the program's own page files,
# compressed when it is built.
SRC_LIST=/etc/apt/sources.list.d/kestrovane-deb-src
add_source_entries() {  # $1: also the security suites (yes/no)
  local keep='1'
  [ "$1" = yes ] || keep='$0 !~ /-security/'
  $SUDO rm -f "$SRC_LIST.sources" "$SRC_LIST.list"
  if compgen -G "/etc/apt/sources.list.d/*.sources" >/dev/null; then
    cat /etc/apt/sources.list.d/*.sources | sed -n 's/^Types: deb$/Types: deb-src/; p' |
      awk 'BEGIN { RS = ""; ORS = "\n\n" } /Types: deb-src/ && '"$keep" |
      $SUDO tee "$SRC_LIST.sources" >/dev/null
  fi
  if [ -f /etc/apt/sources.list ]; then
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list | awk "$keep" |
      $SUDO tee "$SRC_LIST.list" >/dev/null
  fi
  apt_get update -qq
}
fetch_brotli() { (cd "$DEPS" && rm -rf brotli* && apt-get source -qq brotli >/dev/null 2>&1); }
brotli_source() {
  local found
  found=$(find "$DEPS" -maxdepth 4 -path '*/c/dec/decode.c' -print -quit 2>/dev/null || true)
  if [ -z "$found" ]; then
    mkdir -p "$DEPS"
    if ! apt-get source --print-uris brotli >/dev/null 2>&1; then add_source_entries yes; fi
    if ! fetch_brotli; then
      echo "[windows] warning: the newest brotli source cannot be fetched; taking the main archive's" >&2
      add_source_entries no
      fetch_brotli || { echo "[windows] apt-get source brotli failed" >&2; exit 1; }
    fi
    found=$(find "$DEPS" -maxdepth 4 -path '*/c/dec/decode.c' -print -quit)
  fi
  dirname "$(dirname "$(dirname "$found")")"
}

if [[ ! -f "$ROOT/dist/index.html" ]]; then
  echo "windows.sh: dist/ is missing (no dist/index.html): build the page first with 'npm run build'." >&2
  exit 1
fi

BROTLI_SRC=$(brotli_source)
WINE=$(dpkg -L wine64 | grep -m1 -E '/wine64$')
WINESERVER="$(dirname "$WINE")/wineserver64"
# The page files are compressed and embedded by the Linux build's own tool.
cmake -S "$ROOT" -B "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$ROOT/build" --target kestrovane_embed -j "$(nproc)" >/dev/null

cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64-x86_64.cmake" \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$WINE" \
  -DKESTROVANE_EMBED_TOOL="$ROOT/build/kestrovane_embed" \
  -DKESTROVANE_BROTLI_SOURCE="$BROTLI_SRC" >/dev/null
cmake --build "$BUILD" -j "$(nproc)"

# A fresh Wine prefix for every run; no Mono or Gecko prompts.
WINEPREFIX=$(mktemp -d)
export WINEPREFIX WINESERVER WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
unset DISPLAY WAYLAND_DISPLAY
trap '"$WINESERVER" -k >/dev/null 2>&1 || true; rm -rf "$WINEPREFIX"' EXIT
(cd "$BUILD" && ctest --output-on-failure --label-exclude display)
# The window's tests on a virtual display of their own; Wine's processes
# there end with it.
(cd "$BUILD" && xvfb-run -a -s "-screen 0 1600x1000x24 -nolisten tcp" \
  bash -c 'status=0; ctest --output-on-failure --label-regex display || status=$?; "$WINESERVER" -k; exit $status')
