#!/usr/bin/env bash
# Builds the page and the host and starts KESTROVANE.
set -euo pipefail
cd "$(dirname "$0")/.."
# Said before installing and building, which take minutes on a fresh machine.
if [[ -z "${DISPLAY:-}" && -z "${WAYLAND_DISPLAY:-}" ]]; then
  echo "run.sh: there is no display here (neither DISPLAY nor WAYLAND_DISPLAY is set); KESTROVANE is a windowed program and cannot start. Try: xvfb-run -a bash scripts/run.sh" >&2
  exit 1
fi
bash scripts/setup.sh
npm run --silent build
exec bash scripts/host.sh run
