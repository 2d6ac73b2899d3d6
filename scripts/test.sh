#!/usr/bin/env bash
# Installs what is missing, checks the code's formatting, builds Tovrel and
# runs every test: the native build, the same tests under AddressSanitizer and
# UndefinedBehaviorSanitizer, the Windows build under Wine, and the fuzzers
# for a short while (scripts/fuzz.sh runs them longer).
#   scripts/test.sh [native|sanitize|windows|fuzz]...   (default: all four)
# It closes with one line, "N passed, M failed", that adds up every stage.
set -euo pipefail
cd "$(dirname "$0")/.."

stages=("$@")
[ "${#stages[@]}" -gt 0 ] || stages=(native sanitize windows fuzz)

scripts/install-deps.sh

jobs=$(nproc)
# Each stage is one chain, so that a build that fails stops its stage even
# though the stage runs as a condition (where set -e does not hold).
run_format() {
  scripts/check-format.sh
}
run_native() {
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON &&
    cmake --build build -j "$jobs" &&
    ctest --test-dir build --output-on-failure -j "$jobs"
}
run_sanitize() {
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTOVREL_SANITIZE=ON &&
    cmake --build build-asan -j "$jobs" &&
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
      ctest --test-dir build-asan --output-on-failure -j "$jobs" -LE e2e
}
run_windows() {
  cmake -S . -B build-windows -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake &&
    cmake --build build-windows -j "$jobs" &&
    ctest --test-dir build-windows --output-on-failure -j "$jobs"
}
# About half a minute for each fuzzer.
run_fuzz() {
  scripts/fuzz.sh 25
}

# Every stage runs, even after one has failed, so that the closing tally is
# whole: ctest's tests, the format check as one, and each fuzzer run as one
# (libFuzzer closes a run that found nothing with "Done N runs").
log=$(mktemp)
trap 'rm -f "$log"' EXIT
passed=0
failed=0
for stage in format "${stages[@]}"; do
  echo "=== $stage"
  if "run_$stage" 2>&1 | tee "$log"; then stage_ok=1; else stage_ok=0; fi
  stage_passed=0 stage_failed=0
  case $stage in
  format) stage_passed=$stage_ok ;;
  fuzz) stage_passed=$(grep -cE '^Done [0-9]+ runs' "$log" || true) ;;
  *)
    summary=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1 || true)
    if [ -n "$summary" ]; then
      stage_failed=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<<"$summary")
      stage_passed=$(($(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$summary") - stage_failed))
    fi
    ;;
  esac
  # A stage that failed with no failing test of its own (a build that broke,
  # a fuzzer that crashed) counts as one failure.
  if [ "$stage_ok" = 0 ] && [ "$stage_failed" = 0 ]; then stage_failed=1; fi
  passed=$((passed + stage_passed))
  failed=$((failed + stage_failed))
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
