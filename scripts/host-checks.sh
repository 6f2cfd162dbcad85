#!/usr/bin/env bash
# The host's unit tests built with AddressSanitizer and UndefinedBehaviorSanitizer
# (clang), then a short libFuzzer run of each fuzz target of tests/host/fuzz:
# request reading and dispatch, the scheme router, the upload body reader with
# the bulk deposit's checks, and the file operations. CI runs it with the
# default; a longer run: scripts/host-checks.sh 3600 (seconds per target).
# What each target feeds: tests/host/fuzz/README.md.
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
  --target kestrovane_core_tests kestrovane_dispatch_fuzz kestrovane_scheme_fuzz \
  kestrovane_upload_fuzz kestrovane_file_ops_fuzz

export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
echo "== unit tests under AddressSanitizer and UndefinedBehaviorSanitizer"
"$BUILD/kestrovane_core_tests" --gtest_brief=1

# Each target's longest input covers the host's own limits: a request of
# 4194304 bytes (plus the key put in front), an opener address of 32768
# bytes, names of 255 bytes and one more; the upload target reaches its limit
# through a small limit picked by its first byte.
declare -A MAX_LEN=([dispatch]=4194400 [scheme]=65536 [upload]=16384 [file_ops]=8192)
for target in dispatch scheme upload file_ops; do
  echo "== fuzzing $target for ${PER_TARGET}s (inputs up to ${MAX_LEN[$target]} bytes)"
  corpus=$(mktemp -d)
  cp "$ROOT/tests/host/fuzz/${target}_seeds/"* "$corpus/"
  if [[ $target == dispatch ]]; then
    # addresses to open near and over the opener's limit, which no mutation of
    # the small seeds would reach in a short run
    for length in 30000 40000; do
      { printf '\000"id":1,"module":"shell","op":"open","args":{"path":"https://a'
        head -c "$length" /dev/zero | tr '\0' 'b'; printf '"}}'; } >"$corpus/open_$length"
    done
  fi
  # Reports its executions, coverage and time; any crash or sanitizer report fails the run.
  (cd "$corpus" && "$BUILD/kestrovane_${target}_fuzz" -max_total_time="$PER_TARGET" \
    -timeout=10 -rss_limit_mb=3072 -max_len="${MAX_LEN[$target]}" -print_final_stats=1 \
    "$corpus" 2>&1 |
    grep -E "^#[0-9]+ +DONE|stat::number_of_executed_units|stat::average_exec_per_sec|ERROR|SUMMARY|Done [0-9]+ runs")
  rm -rf "$corpus"
done
echo "host checks passed"
