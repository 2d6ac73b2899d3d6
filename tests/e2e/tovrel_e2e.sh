#!/usr/bin/env bash
# End-to-end tests of the real program in a private X server, driven by
# xdotool. Usage: tovrel_e2e.sh PATH_TO_TOVREL CASE
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/helpers.sh"

tovrel=$(realpath "$1")
case_name=$2

export LC_ALL=C
today=$(date +%D)
SCRATCH=$(mktemp -d)
cd "$SCRATCH" || exit 1
start_e2e

start_tovrel() {
  started_at=$(date +%s%N)
  "$tovrel" &
  APP_PID=$!
}

# Waits for the program to end; sets exit_code and elapsed_ms.
wait_for_exit() {
  local limit=${1:-20}
  wait_until "$limit" bash -c "! kill -0 $APP_PID 2>/dev/null" || fail "the program did not end within ${limit}s"
  wait "$APP_PID"
  exit_code=$?
  elapsed_ms=$((($(date +%s%N) - started_at) / 1000000))
  APP_PID=
}

expect_file() {
  local want
  want=$(counter_file "$1" "$2" "$3" | od -c)
  [ "$(od -c resetw.dat)" = "$want" ] || fail "resetw.dat holds $(od -c resetw.dat | head -3), expected $1/$2/$3"
}

file_is() {
  [ "$(cat resetw.dat 2>/dev/null)" = "$(counter_file "$1" "$2" "$3")" ]
}

click() {  # x y, in the window's client coordinates
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

case "$case_name" in
typical)
  counter_file 41 "01/01/99" 7 >resetw.dat
  start_tovrel
  window=$(wait_for_window Tovrel) || fail "no window"
  [ -n "$window" ] || fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = 121 ] && [ "$HEIGHT" = 121 ] || fail "window is ${WIDTH}x${HEIGHT}"
  [ "$X" = $(((1024 - 121) / 2)) ] && [ "$Y" = $(((768 - 121) / 2)) ] || fail "window at $X,$Y is not centred"
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  [ "$elapsed_ms" -ge 1900 ] && [ "$elapsed_ms" -lt 10000 ] || fail "ended after ${elapsed_ms} ms"
  expect_file 42 "$today" 8
  ;;
switch)
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  window=$(wait_for_window Tovrel) || fail "no window"
  click 90 18  # red: keep the window open
  sleep 3      # past the close timer's two seconds
  kill -0 "$APP_PID" 2>/dev/null || fail "the switch did not keep the window open"
  file_is 41 "$today" 7 || fail "saved although the window was kept open"
  click 90 18  # green: 200 ms to the end
  wait_for_exit 10
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  expect_file 42 "$today" 7
  ;;
reset)
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  window=$(wait_for_window Tovrel) || fail "no window"
  click 90 18
  click 5 5
  click 5 5
  wait_until 10 file_is 1 "$today" 1 || fail "two clicks on the reset button did not reset"
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the reset"
  click 90 18
  wait_for_exit 10
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  expect_file 1 "$today" 1
  ;;
missing)
  start_tovrel
  report=$(wait_for_window Tovrel) || fail "no report"
  [ -n "$report" ] || fail "no report"
  eval "$(xdotool getwindowgeometry --shell "$report")"
  [ "$WIDTH" != 121 ] || fail "the main window showed before the report"
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  expect_file 0 "00.00.00" 0
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
echo "ok: $case_name"
