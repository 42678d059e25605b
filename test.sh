#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the sanitizer build (ASan + UBSan).
# Q_TEST_SANITIZE=0 skips the sanitizer build for a quicker local run.
set -euo pipefail
cd "$(dirname "$0")"
.ci/ensure-packages
jobs=$(nproc)
run_tree() {
  local dir=$1; shift
  cmake -S . -B "$dir" "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest --output-on-failure -j "$jobs" --timeout 600)
}
run_tree build
if [ "${Q_TEST_SANITIZE:-1}" != 0 ]; then
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 run_tree build-san -DQ_SANITIZE=ON
fi
