#!/usr/bin/env bash
# tovrel.exe end to end under Wine, in an X server of its own, driven with
# xdotool.
#   tovrel_wine_e2e.sh prefix TOVREL_EXE WORK_DIR   makes this run's Wine prefix
#   tovrel_wine_e2e.sh CASE TOVREL_EXE WORK_DIR     runs one case:
#     typical, missing, switch_reset, locale, read_only, focus, hidpi
set -euo pipefail

readonly window_seconds=30
readonly exit_seconds=40
readonly screen_width=1024
readonly screen_height=768
readonly window_size=121
readonly title='^Tovrel$'
# Client points of the switch and of the reset button.
readonly switch_x=90 switch_y=18
readonly reset_x=6 reset_y=6

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/helpers.sh"
. "$here/../support/wine.sh"

case_name=$1
tovrel=$(realpath "$2")
work=$(realpath -m "$3")
use_wine "$work/prefix"

skip_unless_installed Xvfb xdotool xev xprop openbox import wineserver

if [ "$case_name" = prefix ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$work"
  unset DISPLAY
  "$WINELOADER" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || fail "Wine made no prefix (see $work/wineboot.log)"
  pass
  exit 0
fi

# The program runs in a directory of its own; what the test keeps goes beside it.
scratch=$work/$case_name
logs=$work/$case_name-logs
rm -rf "$scratch" "$logs"
mkdir -p "$scratch" "$logs"
cd "$scratch"
tovrel_log=$logs/tovrel.log

# The main window's side in pixels; twice as much on a screen of 192 DPI.
main_size=$window_size
undo_dpi=
cleanup() {
  if [ -n "$undo_dpi" ]; then "$WINELOADER" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true; fi
  stop_e2e
}

XVFB_LOG=$logs/xvfb.log start_e2e "${screen_width}x${screen_height}x24"
trap cleanup EXIT

geometry() { xdotool getwindowgeometry --shell "$1"; }

# The visible window titled Tovrel that is (main) or is not (box) the
# 121 x 121 main window.
find_window() {
  local kind=$1 id
  for _ in $(seq $((window_seconds * 10))); do
    for id in $(xdotool search --onlyvisible --name "$title" 2>/dev/null || true); do
      # shellcheck disable=SC2034 # the eval below sets all six; local keeps them here
      local WIDTH=0 HEIGHT=0 X=0 Y=0 SCREEN=0 WINDOW=0
      eval "$(geometry "$id")"
      local is_main=no
      [ "$WIDTH" = "$main_size" ] && [ "$HEIGHT" = "$main_size" ] && is_main=yes
      if { [ "$kind" = main ] && [ "$is_main" = yes ]; } || { [ "$kind" = box ] && [ "$is_main" = no ]; }; then
        echo "$id"
        return
      fi
    done
    running || fail "the program ended before its $kind window showed"
    sleep 0.1
  done
  fail "no $kind window titled Tovrel"
}

main_window() {
  find_window main
}

screenshot() { import -window root "$logs/$1.png" 2>/dev/null || true; }

# Compares the counter file with three lines, for either of two dates, so
# that a run across midnight does not fail.
expect_file() {
  expect_holds resetw.dat "$1" "$2" "$3" "$4"
}

wait_for_file() {
  wait_until "$window_seconds" holds resetw.dat "$1" "$2" "$3" || expect_file "$1" "$2" "$3" "$2"
}

readonly us_date='%-m/%-d/%Y'
readonly german_date='%d.%m.%Y'
date_format=$us_date

case $case_name in
typical)
  counter_file 41 "$(short_date "$us_date" yesterday)" 7 >resetw.dat
  before=$(short_date "$us_date")
  start_tovrel
  window=$(find_window main)
  eval "$(geometry "$window")"
  [ "$X" = $(((screen_width - window_size) / 2)) ] && [ "$Y" = $(((screen_height - window_size) / 2)) ] ||
    fail "window at $X,$Y, not centred"
  screenshot window
  expect_exit "$exit_seconds"
  expect_file 42 "$before" 8 "$(short_date "$us_date")"
  ;;
missing)
  start_tovrel
  find_window box >/dev/null
  screenshot report
  # The report is left open: the close timer saves and ends the program.
  expect_exit "$exit_seconds"
  expect_file 0 00.00.00 0 00.00.00
  ;;
switch_reset)
  today=$(short_date "$us_date")
  counter_file 5 "$today" 2 >resetw.dat
  start_tovrel
  window=$(find_window main)
  xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
  # The green switch now covers the red one.
  switch_is_green() {
    colour=$(window_pixel "$window" "$switch_x" "$switch_y")
    [ $((16#${colour:2:2})) -gt $((16#${colour:0:2} + 40)) ]
  }
  wait_until "$window_seconds" switch_is_green || fail "the switch shows #$colour, not green"
  # A double-click on the reset button is two releases, so it resets.
  xdotool mousemove --window "$window" "$reset_x" "$reset_y" click --repeat 2 --delay 80 1
  wait_for_file 1 "$today" 1
  running || fail "the program ended with the switch green"
  screenshot after-reset
  xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
  expect_exit "$exit_seconds"
  expect_file 1 "$today" 1 "$today"
  ;;
locale)
  export LC_ALL=de_DE.UTF-8
  counter_file 41,5 "$(short_date "$german_date" yesterday)" 7 >resetw.dat
  before=$(short_date "$german_date")
  start_tovrel
  expect_exit "$exit_seconds"
  expect_file 42,5 "$before" 8 "$(short_date "$german_date")"
  ;;
focus)
  # Under a window manager, what the user types while the window is up
  # stays in the window they type in, and clicks still work.
  start_wm openbox
  focus_case 5 2 "$switch_x" "$switch_y" "$exit_seconds" "$logs/keys.log"
  ;;
read_only)
  counter_file 3 "$(short_date "$us_date")" 1 >resetw.dat
  chmod a-w resetw.dat
  cp resetw.dat "$logs/expected"
  start_tovrel
  find_window main >/dev/null
  # The close timer's save fails: its report shows and the program goes on.
  find_window box >/dev/null
  screenshot report
  running || fail "the program ended although the save failed"
  cmp -s "$logs/expected" resetw.dat || fail "the read-only file changed"
  [ "$(stat -c %a resetw.dat)" = 444 ] || fail "the file lost its read-only mode"
  [ "$(ls -A)" = resetw.dat ] || fail "files left beside it: $(ls -A)"
  ;;
hidpi)
  # Wine takes the screen's DPI from the prefix's LogPixels; at 192 the
  # program scales itself by 2. The prefix is shared, so the value goes
  # again on the way out.
  undo_dpi=1
  "$WINELOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 ||
    fail "could not set LogPixels"
  main_size=$((2 * window_size))
  today=$(short_date "$us_date")
  counter_file 5 "$today" 2 >resetw.dat
  start_tovrel
  window=$(find_window main)
  eval "$(geometry "$window")"
  [ "$X" = $(((screen_width - main_size) / 2)) ] && [ "$Y" = $(((screen_height - main_size) / 2)) ] ||
    fail "window at $X,$Y, not centred"
  screenshot window
  xdotool mousemove --window "$window" $((2 * switch_x)) $((2 * switch_y)) click 1
  expect_held_open "a click on the doubled switch did not keep the window open"
  expect_file 5 "$today" 2 "$today"
  xdotool mousemove --window "$window" $((2 * switch_x)) $((2 * switch_y)) click 1
  expect_exit "$exit_seconds"
  expect_file 6 "$today" 2 "$today"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
pass
