#!/usr/bin/env bash
# The host's unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), then a short libFuzzer run of each fuzz target of tests/host/fuzz:
# request reading and dispatch, and the scheme router. CI runs it with the
# default; a longer run: scripts/host-checks.sh 3600 (seconds per target).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build-sanitize"
PER_TARGET="${1:-60}"

if [[ ! -f "$ROOT/dist/index.html" ]]; then
  echo "host-checks.sh: dist/ is missing: build the page first with 'npm run build'." >&2
  exit 1
fi
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVANE_SANITIZE=ON -DKESTROVANE_FUZZ=ON >/dev/null
cmake --build "$BUILD" -j "$(nproc)" \
  --target kestrovane_core_tests kestrovane_dispatch_fuzz kestrovane_scheme_fuzz

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"$BUILD/kestrovane_core_tests" --gtest_brief=1

for target in dispatch scheme; do
  echo "== fuzzing $target for ${PER_TARGET}s"
  corpus=$(mktemp -d)
  cp "$ROOT/tests/host/fuzz/${target}_seeds/"* "$corpus/"
  # Reports its executions, coverage and time; any crash or sanitizer report fails the run.
  (cd "$corpus" && "$BUILD/kestrovane_${target}_fuzz" -max_total_time="$PER_TARGET" \
    -timeout=10 -rss_limit_mb=3072 -print_final_stats=1 "$corpus" 2>&1 |
    grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done [0-9]+ runs")
  rm -rf "$corpus"
done
echo "host checks passed"
