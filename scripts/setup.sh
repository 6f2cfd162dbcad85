#!/usr/bin/env bash
# Installs what building and testing need, on a fresh Debian 12 machine as on a
# prepared one: the Debian packages (only when one is missing) and the npm
# dependencies from the lock file (only when the lock file changed).
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev libbrotli-dev brotli
  nlohmann-json3-dev libgtest-dev libx11-dev chromium xvfb xauth xdotool
  webkit2gtk-driver poppler-utils unzip zip file python3 fonts-noto-color-emoji
  clang-format clang-tidy clang libclang-rt-dev flake8 black
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "[setup] installing Debian packages: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "[setup] Node.js 20 or newer with npm is needed and was not found" >&2
  exit 1
fi

stamp=node_modules/.kestrovane-lock
if [ ! -f "$stamp" ] || ! cmp -s package-lock.json "$stamp"; then
  echo "[setup] installing npm dependencies"
  npm ci --no-audit --no-fund --loglevel=error
  cp package-lock.json "$stamp"
fi
