#!/usr/bin/env bash
# Builds the fuzzers with clang (fuzz/) and runs each for a while: the counter
# file read through the counting rules, the number conversions and the
# accessibility bridge's D-Bus messages. Inputs
# that once made one fail (fuzz/regressions/) are run first, as tests.
#   scripts/fuzz.sh [SECONDS_PER_FUZZER]    (default 600)
# Environment: TOVREL_FUZZ_BUILD (default build-fuzz), the build directory.
# New inputs go to a corpus in the build directory; the seeds in fuzz/corpus
# stay as they are. A failure leaves its input in the build directory's
# crashes/ and fails the script.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
# Absolute paths, since the counter file fuzzer works in a directory of its own.
root=$(pwd)
build=$(realpath -m "${TOVREL_FUZZ_BUILD:-build-fuzz}")
fuzzers=(counter_file conversion dbus_message)

CXX=${TOVREL_FUZZ_CXX:-clang++} cmake -S fuzz -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"

mkdir -p "$build/crashes"
for fuzzer in "${fuzzers[@]}"; do
  program=$build/${fuzzer}_fuzzer
  if [ -d "fuzz/regressions/$fuzzer" ]; then
    echo "=== $fuzzer: earlier failures"
    "$program" "$root/fuzz/regressions/$fuzzer"/*
  fi
  echo "=== $fuzzer: ${seconds} s"
  mkdir -p "$build/corpus/$fuzzer"
  "$program" "$build/corpus/$fuzzer" "$root/fuzz/corpus/$fuzzer" -max_total_time="$seconds" \
    -artifact_prefix="$build/crashes/$fuzzer-" -print_final_stats=1 2>&1 |
    grep -v -e '^#[0-9]*[[:space:]]*\(NEW\|REDUCE\|pulse\)' || [ "${PIPESTATUS[0]}" = 0 ]
done
