#!/usr/bin/env bash
# Runs every test: unit tests of the page, the code's habits (lint), the page
# in Chromium, the host's unit tests, the real program under Xvfb, the host's
# sanitizer build and short fuzz runs, and the Windows build of the host core
# with its tests under Wine. Exits non-zero on any failure and
# ends with each runner's summary line.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

logs=$(mktemp -d)
status=0
export NO_COLOR=1 FORCE_COLOR=0

step() {
  local name=$1; shift
  echo "== $name"
  if "$@" 2>&1 | tee "$logs/$name.log"; then :; else
    echo "[test] $name FAILED"
    status=1
  fi
}

step typecheck npx tsc --noEmit -p .
step svelte-check npm run --silent check
step build bash -c 'npm run --silent build && npm run --silent build:test-pages'
# Needs the built page: clang-tidy reads the compile commands of the host's CMake build.
step lint bash scripts/lint.sh
step unit npx vitest run --project unit
step browser npx vitest run --project browser
if [ -f scripts/host.sh ]; then
  step host bash scripts/host.sh test
fi
if [ -f scripts/host-checks.sh ]; then
  step host-checks bash scripts/host-checks.sh 60
fi
step windows bash scripts/windows.sh

echo
echo "== summary"
for f in "$logs"/*.log; do
  name=$(basename "$f" .log)
  line=$(grep -E '^ *Tests +[0-9]|tests passed, [0-9]+ tests failed|^Ran [0-9]+ tests?|^(OK|FAILED)( |$)|svelte-check found|error TS|^lint passed|\[lint\] .* FAILED|^host checks passed|\[test\] .* FAILED' "$f" | tr -s ' ' | paste -sd ';' -)
  echo "$name: ${line:-done}"
done
[ $status -eq 0 ] && echo "all tests passed" || echo "SOME TESTS FAILED"
exit $status
