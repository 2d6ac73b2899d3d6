#!/usr/bin/env bash
# Peak memory of one start with a counter file that is one long line of
# digits (64 MiB unless told), beside one with a normal file: for the
# counting rules and the counter file alone (a small driver, no window) and
# for the real program in a private X server, which shows the report and the
# window and ends by itself after two seconds.
#
#   bench/long_line.sh [MEBIBYTES]
#
# Environment: TOVREL_BENCH_BUILD (default build-bench), a build directory of
# the program; what it lacks is built. Nothing here is a test; no test runs it.
set -euo pipefail

mebibytes=${1:-64}
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath -m "${TOVREL_BENCH_BUILD:-$root/build-bench}")
readonly run_timeout=120

if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
cmake --build "$build" --target tovrel counters rtl >/dev/null

scratch=$(mktemp -d /tmp/tovrel-long-line.XXXXXX)
. "$root/tests/support/xvfb.sh"
cleanup() {
  stop_xvfb
  rm -rf "$scratch"
}
trap cleanup EXIT

g++ -std=c++20 -O2 -I"$root" "$root/bench/long_line_driver.cpp" \
  "$build/counters/libcounters.a" "$build/platform/rtl/librtl.a" -o "$scratch/driver"
start_xvfb 1024x768x24

# Runs a program in a directory with the given counter file and prints its
# peak resident memory in MiB.
peak() {
  local file=$1
  shift
  local dir=$scratch/run
  rm -rf "$dir"
  mkdir -p "$dir"
  if [ "$file" = long ]; then
    head -c $((mebibytes * 1024 * 1024)) /dev/zero | tr '\0' '7' >"$dir/resetw.dat"
  else
    printf '41\r\n14.12.2026\r\n7\r\n' >"$dir/resetw.dat"
  fi
  (cd "$dir" && timeout "$run_timeout" /usr/bin/time -f %M -o "$scratch/peak" "$@" >/dev/null 2>&1) || true
  awk '{ printf "%.1f", $1 / 1024 }' "$scratch/peak"
}

printf '%-32s %12s %16s\n' "Peak resident memory (MiB)" "normal file" "${mebibytes} MiB line"
printf '%-32s %12s %16s\n' "counting rules and file" "$(peak normal "$scratch/driver")" "$(peak long "$scratch/driver")"
printf '%-32s %12s %16s\n' "tovrel in Xvfb" "$(peak normal "$build/tovrel")" "$(peak long "$build/tovrel")"
