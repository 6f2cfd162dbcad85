#!/usr/bin/env bash
# Checks the code's habits: ESLint and Prettier on the page, its tests and
# benchmarks; clang-format on the host's sources and tests and the benchmarks'
# C programs; clang-tidy on the host's sources (with the compile commands of the
# CMake build in build/); flake8 and black on the Python of the desktop tests,
# the benchmarks and tools/ (settings in setup.cfg and pyproject.toml).
#   scripts/lint.sh          check everything; exits non-zero on any finding
#   scripts/lint.sh format   rewrite the files in place with Prettier, clang-format and black
set -uo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
BUILD="$ROOT/build"

# What each tool looks at (Prettier also reads .prettierignore).
ESLINT_PATHS=(page tests bench '*.ts' '*.js')
PRETTIER_PATHS=("${ESLINT_PATHS[@]}" '*.json')
mapfile -t CXX_FILES < <(git ls-files 'src/*.cpp' 'src/*.hpp' 'tests/host/*.cpp' 'tests/host/*.hpp' 'bench/*.c')
# The Windows files are not in the Linux build's compile commands; their cross
# build (scripts/windows.sh) compiles them with -Wall -Wextra.
mapfile -t PY_FILES < <(git ls-files 'tests/desktop/*.py' 'bench/*.py' 'tools/*.py')
mapfile -t TIDY_FILES < <(git ls-files 'src/*.cpp' ':!:src/win32/*' ':!:src/core/*windows*')

if [[ "${1:-}" == format ]]; then
  npx prettier --write --log-level warn "${PRETTIER_PATHS[@]}" && clang-format -i "${CXX_FILES[@]}" &&
    black --quiet "${PY_FILES[@]}"
  exit
elif [[ $# -gt 0 ]]; then
  echo "usage: scripts/lint.sh [format]" >&2
  exit 2
fi

status=0
step() {
  local name=$1; shift
  echo "== $name"
  if "$@"; then echo "[lint] $name passed"; else
    echo "[lint] $name FAILED"
    status=1
  fi
}

compile_commands() {
  [[ -f "$BUILD/compile_commands.json" ]] && return 0
  if [[ ! -f "$ROOT/dist/index.html" ]]; then
    echo "lint.sh: clang-tidy needs build/compile_commands.json, and configuring the build needs the built page (npm run build)." >&2
    return 1
  fi
  cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
}

# One clang-tidy per file, half the machine's cores at a time; any finding fails.
# Each run's count of the (filtered-out) warnings in system headers is dropped.
clang_tidy() {
  compile_commands || return 1
  printf '%s\n' "${TIDY_FILES[@]}" |
    xargs -P "$(( ($(nproc) + 1) / 2 ))" -n 1 clang-tidy -p "$BUILD" --quiet --warnings-as-errors='*' 2>&1 |
    { grep -v '^[0-9]* warnings\? generated\.$' || true; }
}

step eslint npx eslint --max-warnings 0 "${ESLINT_PATHS[@]}"
step prettier npx prettier --check --log-level warn "${PRETTIER_PATHS[@]}"
step clang-format clang-format --dry-run --Werror "${CXX_FILES[@]}"
step clang-tidy clang_tidy
step flake8 flake8 "${PY_FILES[@]}"
step black black --check --quiet "${PY_FILES[@]}"

[ $status -eq 0 ] && echo "lint passed" || echo "LINT FAILED"
exit $status
