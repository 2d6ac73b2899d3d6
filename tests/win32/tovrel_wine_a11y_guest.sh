#!/usr/bin/env bash
# Assistive-technology clients are guests: whatever one does, tovrel.exe under
# Wine saves and ends on time, in bounded memory, in an X server of its own.
#   tovrel_wine_a11y_guest.sh CASE TOVREL_EXE CLIENT_EXE WORK_DIR
#     flood  guest_client.exe floods the window from many threads: reads
#            through MSAA and UI Automation, WM_GETOBJECT whose answers it
#            drops, presses on the author disc
#     block  guest_client.exe hangs in its WinEvent callback, and hands the
#            window an object whose Release never returns
# In each, with the client waiting for the window before the program starts,
# the counter file holds the new counts 2 s (± 0.3 s) after the program's
# start, the program ends with exit code 0 within 2.6 s of it, and its peak
# memory grows by no more than a bound from when its window showed. Wine
# takes its own while to start a program, so the start is when the program
# read its counter file, which it does as its close timer starts: the time
# the file was last read, kept by a second link to it as the save replaces
# it.
# The Wine prefix is the one that tovrel_wine_e2e.sh makes in WORK_DIR.
set -euo pipefail

readonly flood_threads=6
readonly save_ms=2000 save_slack_ms=300 end_ms=2600
# How long a program that does not end is waited for, to tell it apart.
readonly exit_seconds=20
readonly window_seconds=30
readonly memory_growth_kb=$((40 * 1024))
readonly us_date='%-m/%-d/%Y'

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/helpers.sh"
. "$here/../support/xvfb.sh"
. "$here/../support/wine.sh"

case_name=$1
tovrel=$(realpath "$2")
client=$(realpath "$3")
work=$(realpath -m "$4")
use_wine "$work/prefix"

skip_unless_installed Xvfb wineserver
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX"

case $case_name in
flood) client_args=(flood "$flood_threads") ;;
block) client_args=(block) ;;
*) fail "unknown case $case_name" ;;
esac

scratch=$work/a11y-guest-$case_name
logs=$work/a11y-guest-$case_name-logs
rm -rf "$scratch" "$logs"
mkdir -p "$scratch" "$logs"
cd "$scratch"
tovrel_log=$logs/tovrel.log
failure_logs=("$logs/client.txt" "$logs/client.log")

sampler_pid=
cleanup() {
  if [ -n "$sampler_pid" ]; then kill "$sampler_pid" 2>/dev/null || true; fi
  stop_wine
  stop_xvfb
}
trap cleanup EXIT
XVFB_LOG=$logs/xvfb.log start_xvfb 1024x768x24 || fail "Xvfb did not start"

now_ms() { echo $(($(date +%s%N) / 1000000)); }

# The program's peak resident memory, "TIME_MS KB" a line, while it runs.
sample_memory() {
  local pid=$1 peak
  while peak=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status" 2>/dev/null) && [ -n "$peak" ]; do
    echo "$(now_ms) $peak"
    sleep 0.05
  done
}

counter_file 41 "$(short_date "$us_date" yesterday)" 7 >resetw.dat
ln resetw.dat "$logs/counter-file-as-read"
before=$(short_date "$us_date")
"$WINELOADER" "$client" "${client_args[@]}" >"$logs/client.txt" 2>"$logs/client.log" &
start_tovrel
sample_memory "$APP_PID" >"$logs/memory.txt" &
sampler_pid=$!

wait_until "$window_seconds" grep -q '^started' "$logs/client.txt" || fail "the client never saw the window answer"
seen_ms=$(sed -n 's/^started seen_ms=\([0-9]*\).*/\1/p' "$logs/client.txt")
wait_for_exit "$exit_seconds" || fail "the program did not end within ${exit_seconds}s"
ended_ms=$((started_at / 1000000 + elapsed_ms))
[ "$exit_code" = 0 ] || fail "exit code $exit_code"
expect_holds resetw.dat 42 "$before" 8 "$(short_date "$us_date")"
saved_ms=$(stat -c %.3Y resetw.dat | tr -d .)
read_ms=$(stat -c %.3X "$logs/counter-file-as-read" | tr -d .)

save_after=$((saved_ms - read_ms))
end_after=$((ended_ms - read_ms))
# The peak when the window was seen, and the last peak read before the end.
read -r _ shown_kb < <(awk -v t="$seen_ms" '$1 >= t' "$logs/memory.txt" | head -n 1) || true
read -r _ peak_kb < <(tail -n 1 "$logs/memory.txt") || true
[ -n "${shown_kb:-}" ] && [ -n "${peak_kb:-}" ] || fail "no reading of the program's memory"
growth_kb=$((peak_kb - shown_kb))
figures="saved ${save_after} ms and ended ${end_after} ms after the start; peak memory ${shown_kb} kB when the window showed, ${peak_kb} kB at the end"
echo "$figures"
[ "$save_after" -ge $((save_ms - save_slack_ms)) ] && [ "$save_after" -le $((save_ms + save_slack_ms)) ] ||
  fail "$figures: the save is not at ${save_ms} ms ± ${save_slack_ms} ms"
[ "$end_after" -le "$end_ms" ] || fail "$figures: the end is later than ${end_ms} ms"
[ "$growth_kb" -le "$memory_growth_kb" ] || fail "$figures: memory grew by ${growth_kb} kB"
pass "$figures"
