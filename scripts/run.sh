#!/usr/bin/env bash
# Builds the page and the host and starts KESTROVANE.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
npm run --silent build
exec bash scripts/host.sh run
