#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: a normal build with warnings as
# errors, the same tests under AddressSanitizer and UndefinedBehaviorSanitizer, and the
# fuzz targets for a bounded time. JOBS=N builds and tests N at a time (default: every core).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
if ! [[ $jobs =~ ^[1-9][0-9]*$ ]]; then
  echo "JOBS must be a whole number of 1 or more, not '$jobs'" >&2
  exit 2
fi

bash scripts/install-deps.sh

bash scripts/check-seams.sh

# ctest, and under CI (CI set) a failure if any test did not run: CI installs every tool a
# test needs, and ctest passes a run whose tests skipped.
run_tests() {
  local log="$1/ctest-output.log"
  ctest --test-dir "$1" --output-on-failure --no-tests=error -j "$jobs" 2>&1 | tee "$log"
  case "${CI:-}" in "" | false | 0) return ;; esac
  if grep -q '^The following tests did not run:' "$log"; then
    echo "tests skipped under CI, where every tool they need should be installed:"
    sed -n '/^The following tests did not run:/,/^$/p' "$log"
    exit 1
  fi
}

echo "== build (warnings are errors)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DKESTROVA_WERROR=ON -DKESTROVA_BENCH=ON >/dev/null
cmake --build build -j "$jobs"
echo "== tests"
run_tests build

echo "== build with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKESTROVA_WERROR=ON -DKESTROVA_SANITIZE=ON >/dev/null
cmake --build build-asan -j "$jobs"
echo "== tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp \
  run_tests build-asan

if ls fuzz/*.cpp >/dev/null 2>&1; then
  echo "== fuzzing our own parsers"
  CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROVA_TESTS=OFF -DKESTROVA_FUZZ=ON >/dev/null
  cmake --build build-fuzz -j "$jobs"
  bash scripts/fuzz.sh build-fuzz "${FUZZ_SECONDS:-60}"
fi
echo "== all tests passed"
