#!/usr/bin/env bash
# tovrel.exe end to end under Wine, in an X server of its own, driven with
# xdotool.
#   tovrel_wine_e2e.sh prefix WORK_DIR            makes this run's Wine prefix
#   tovrel_wine_e2e.sh CASE WORK_DIR TOVREL_EXE    runs one case:
#     typical, missing, switch_reset, locale, read_only, focus, hidpi
set -euo pipefail

readonly skip_code=77
readonly window_timeout_tenths=300
readonly exit_timeout_tenths=400
readonly screen_width=1024
readonly screen_height=768
readonly window_size=121
readonly title='^Tovrel$'
# Client points of the switch and of the reset button.
readonly switch_x=90 switch_y=18
readonly reset_x=6 reset_y=6

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../support/xvfb.sh"
. "$here/../support/wine.sh"

mode=$1
work=$2
use_wine "$work/prefix"

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

for tool in Xvfb xdotool xev xprop openbox import wineserver; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit "$skip_code"; }
done

if [ "$mode" = prefix ]; then
  rm -rf "$WINEPREFIX"
  mkdir -p "$work"
  unset DISPLAY
  "$WINELOADER" wineboot -i </dev/null >"$work/wineboot.log" 2>&1 || true
  wineserver -w
  [ -f "$WINEPREFIX/system.reg" ] || fail "Wine made no prefix (see $work/wineboot.log)"
  exit 0
fi

exe=$3
# The program runs in a directory of its own; what the test keeps goes beside it.
scratch=$work/$mode
logs=$work/$mode-logs
rm -rf "$scratch" "$logs"
mkdir -p "$scratch" "$logs"
cd "$scratch"

tovrel_pid=
# The main window's side in pixels; twice as much on a screen of 192 DPI.
main_size=$window_size
undo_dpi=
cleanup() {
  if [ -n "$undo_dpi" ]; then "$WINELOADER" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true; fi
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
  stop_xvfb
}
trap cleanup EXIT

XVFB_LOG=$logs/xvfb.log start_xvfb "${screen_width}x${screen_height}x24" || fail "Xvfb did not start"

start_tovrel() {
  ( exec "$WINELOADER" "$exe" </dev/null >"$logs/tovrel.log" 2>&1 ) &
  tovrel_pid=$!
}

running() { kill -0 "$tovrel_pid" 2>/dev/null; }

# Waits for the program to end and checks its exit code.
expect_exit() {
  local code=0
  for _ in $(seq "$exit_timeout_tenths"); do
    running || break
    sleep 0.1
  done
  running && fail "still running after $((exit_timeout_tenths / 10)) s"
  wait "$tovrel_pid" || code=$?
  [ "$code" = "$1" ] || fail "exit code $code, expected $1"
}

geometry() { xdotool getwindowgeometry --shell "$1"; }

# The visible window titled Tovrel that is (main) or is not (box) the
# 121 x 121 main window.
find_window() {
  local kind=$1 id
  for _ in $(seq "$window_timeout_tenths"); do
    for id in $(xdotool search --onlyvisible --name "$title" 2>/dev/null || true); do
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

# The colour of a client point of a window, as RRGGBB.
pixel() {
  local WIDTH=0 HEIGHT=0 X=0 Y=0 SCREEN=0 WINDOW=0
  eval "$(geometry "$1")"
  import -window root -crop "1x1+$((X + $2))+$((Y + $3))" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n1 | tr -d '#'
}

screenshot() { import -window root "$logs/$1.png" 2>/dev/null || true; }

# The counter file's bytes for three lines.
lines() { printf '%s\r\n%s\r\n%s\r\n' "$1" "$2" "$3"; }

# Compares the counter file with three lines, for either of two dates, so
# that a run across midnight does not fail.
expect_file() {
  local date
  for date in "$2" "$4"; do
    lines "$1" "$date" "$3" | cmp -s - resetw.dat && return 0
  done
  echo "resetw.dat holds:" >&2
  od -c resetw.dat >&2 || true
  fail "expected $1, $2, $3"
}

wait_for_file() {
  for _ in $(seq "$window_timeout_tenths"); do
    lines "$1" "$2" "$3" | cmp -s - resetw.dat && return 0
    sleep 0.1
  done
  expect_file "$1" "$2" "$3" "$2"
}

short_date() { date ${2:+-d "$2"} "+$1"; }
readonly us_date='%-m/%-d/%Y'
readonly german_date='%d.%m.%Y'

case $mode in
  typical)
    lines 41 "$(short_date "$us_date" yesterday)" 7 >resetw.dat
    before=$(short_date "$us_date")
    start_tovrel
    window=$(find_window main)
    eval "$(geometry "$window")"
    [ "$X" = $(((screen_width - window_size) / 2)) ] && [ "$Y" = $(((screen_height - window_size) / 2)) ] ||
      fail "window at $X,$Y, not centred"
    screenshot window
    expect_exit 0
    expect_file 42 "$before" 8 "$(short_date "$us_date")"
    ;;
  missing)
    start_tovrel
    find_window box >/dev/null
    screenshot report
    # The report is left open: the close timer saves and ends the program.
    expect_exit 0
    expect_file 0 00.00.00 0 00.00.00
    ;;
  switch_reset)
    today=$(short_date "$us_date")
    lines 5 "$today" 2 >resetw.dat
    start_tovrel
    window=$(find_window main)
    xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
    for _ in $(seq "$window_timeout_tenths"); do
      colour=$(pixel "$window" "$switch_x" "$switch_y")
      # The green switch now covers the red one.
      [ $((16#${colour:2:2})) -gt $((16#${colour:0:2} + 40)) ] && break
      sleep 0.1
    done
    [ $((16#${colour:2:2})) -gt $((16#${colour:0:2} + 40)) ] || fail "the switch shows #$colour, not green"
    # A double-click on the reset button is two releases, so it resets.
    xdotool mousemove --window "$window" "$reset_x" "$reset_y" click --repeat 2 --delay 80 1
    wait_for_file 1 "$today" 1
    running || fail "the program ended with the switch green"
    screenshot after-reset
    xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
    expect_exit 0
    expect_file 1 "$today" 1 "$today"
    ;;
  locale)
    export LC_ALL=de_DE.UTF-8
    lines 41,5 "$(short_date "$german_date" yesterday)" 7 >resetw.dat
    before=$(short_date "$german_date")
    start_tovrel
    expect_exit 0
    expect_file 42,5 "$before" 8 "$(short_date "$german_date")"
    ;;
  focus)
    # Under a window manager, what the user types while the window is up
    # stays in the window they type in, and clicks still work.
    openbox --sm-disable >/dev/null 2>&1 &
    wm_pid=$!
    for _ in $(seq "$window_timeout_tenths"); do
      xprop -root _NET_DESKTOP_NAMES 2>/dev/null | grep -q ' = ' && break
      sleep 0.1
    done
    xev -name KeyLog >"$logs/keys.log" 2>&1 &
    xev_pid=$!
    keylog=$(timeout 20 xdotool search --sync --onlyvisible --name '^KeyLog$' | head -n1)
    [ -n "$keylog" ] || fail "no key log window"
    xdotool windowactivate --sync "$keylog"
    today=$(short_date "$us_date")
    lines 5 "$today" 2 >resetw.dat
    start_tovrel
    window=$(find_window main)
    [ "$(xdotool getwindowfocus)" = "$keylog" ] || fail "the window took the keyboard when it showed"
    typed="kept where typed"
    xdotool type --delay 10 "$typed"
    xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
    xdotool mousemove --window "$window" "$switch_x" "$switch_y" click 1
    expect_exit 0
    [ "$(xdotool getwindowfocus)" = "$keylog" ] || fail "a click took the keyboard"
    kill "$xev_pid" "$wm_pid" 2>/dev/null || true
    presses=$(grep -c 'KeyPress event' "$logs/keys.log" || true)
    [ "$presses" = "${#typed}" ] || fail "the key log saw $presses of ${#typed} key presses"
    expect_file 6 "$today" 2 "$(short_date "$us_date")"
    ;;
  read_only)
    lines 3 "$(short_date "$us_date")" 1 >resetw.dat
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
    lines 5 "$today" 2 >resetw.dat
    start_tovrel
    window=$(find_window main)
    eval "$(geometry "$window")"
    [ "$X" = $(((screen_width - main_size) / 2)) ] && [ "$Y" = $(((screen_height - main_size) / 2)) ] ||
      fail "window at $X,$Y, not centred"
    screenshot window
    xdotool mousemove --window "$window" $((2 * switch_x)) $((2 * switch_y)) click 1
    sleep 3
    running || fail "a click on the doubled switch did not keep the window open"
    expect_file 5 "$today" 2 "$today"
    xdotool mousemove --window "$window" $((2 * switch_x)) $((2 * switch_y)) click 1
    expect_exit 0
    expect_file 6 "$today" 2 "$today"
    ;;
  *)
    fail "unknown case $mode"
    ;;
esac
echo "PASS: $mode"
