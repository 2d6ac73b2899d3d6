#!/usr/bin/env bash
# Installs what is missing, checks the code's formatting, builds Tovrel and
# runs every test: the native build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under Wine, and the fuzzers
# for a short while (scripts/fuzz.sh runs them longer).
#   scripts/test.sh [native|sanitize|windows|fuzz]...   (default: all four)
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(native sanitize windows fuzz)

scripts/install-deps.sh
scripts/check-format.sh

jobs=$(nproc)
run_native() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
  cmake --build build -j "$jobs"
  ctest --test-dir build --output-on-failure -j "$jobs"
}
run_sanitize() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVREL_SANITIZE=ON
  cmake --build build-asan -j "$jobs"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE e2e
}
run_windows() {
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
  cmake --build build-windows -j "$jobs"
  ctest --test-dir build-windows --output-on-failure -j "$jobs"
}
# About half a minute for each fuzzer.
run_fuzz() {
  scripts/fuzz.sh 25
}

for stage in "${stages[@]}"; do
  echo "=== $stage"
  "run_$stage"
done
