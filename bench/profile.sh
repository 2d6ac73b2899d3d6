#!/usr/bin/env bash
# Shows where Tovrel's start-up goes: instructions per function (callgrind),
# wall time of the expensive library calls (ltrace -T), the system calls of
# the start (strace -r), and, where the machine allows, a perf profile.
#
#   bench/profile.sh [program]      default: build-bench/tovrel
#
# Everything lands in a scratch directory whose name is printed first; the
# summaries go to stdout.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-${TOVREL_BENCH_BUILD:-$root/build-bench}/tovrel}
[ -x "$program" ] || { echo "no program at $program; build it with: cmake --build build-bench --target tovrel" >&2; exit 1; }
program=$(cd "$(dirname "$program")" && pwd)/$(basename "$program")
out=$(mktemp -d /tmp/tovrel-profile.XXXXXX)
echo "Output: $out"

sudo_cmd=()
[ "$(id -u)" = 0 ] || sudo_cmd=(sudo)
missing=()
for p in xvfb valgrind strace ltrace; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

. "$root/tests/support/xvfb.sh"
trap stop_xvfb EXIT
XVFB_LOG=$out/xvfb.log start_xvfb 1280x1024x24

run_dir=$out/run
mkdir -p "$run_dir"
printf '41\r\n01/01/00\r\n7\r\n' >"$run_dir/resetw.dat"
cd "$run_dir"
"$program"  # a warm start for the caches of the file system

echo
echo "== Instructions (callgrind), inclusive, the program's own functions and the big library calls"
valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.out" "$program" 2>"$out/callgrind.log"
grep -E "refs" "$out/callgrind.log" || true
callgrind_annotate --inclusive=yes "$out/callgrind.out" 2>/dev/null |
  grep -E "main|forms::|tovrel::|rtl::|Fc[A-Z]|FT_|_dl_start|X[A-Z][A-Za-z]+ |_XOpenLC|XML_Parse" |
  sed 's/\[.*\]//' | cut -c1-150 | head -40

echo
echo "== Wall time inside the expensive calls (ltrace -T, seconds in <>)"
ltrace -ttt -T -o "$out/ltrace.txt" \
  -e 'setlocale+XOpenDisplay+XInternAtoms+XCreateWindow+Xutf8TextListToTextProperty+XMapRaised+XPutImage+FcInit+FcFontMatch+FT_Init_FreeType+FT_New_Face+FT_Set_Pixel_Sizes' \
  "$program" || true
awk 'NR == 1 { split($1, a, " "); t0 = $1 } { printf "%9.3f ms  %s\n", ($1 - t0) * 1000, substr($0, index($0, $2)) }' \
  "$out/ltrace.txt" | cut -c1-150 | head -30

echo
echo "== System calls of the start (strace -f -r), counted"
strace -f -r -o "$out/strace.txt" "$program"
awk '{ sub(/\(.*/, "", $3); print $3 }' "$out/strace.txt" | sort | uniq -c | sort -rn | head -12
echo "files opened: $(grep -c 'openat(' "$out/strace.txt"), of them fontconfig's: $(grep -c 'openat(.*font' "$out/strace.txt")"

echo
if perf stat -e task-clock true >/dev/null 2>&1; then
  echo "== perf (software clock), hottest shared objects of the start"
  perf record -q -F 20000 -e cpu-clock -o "$out/perf.data" "$program" 2>/dev/null || true
  perf report -i "$out/perf.data" --no-children --sort dso --stdio 2>/dev/null | grep -E '^ +[0-9]' | head -12 || true
else
  echo "== perf is not usable here; skipped"
fi
