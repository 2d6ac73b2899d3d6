#!/usr/bin/env bash
# What a screen reader learns of tovrel.exe under Wine, through MSAA and UI
# Automation, as accessibility_client.exe reads it, in an X server of its own.
#   tovrel_wine_accessibility.sh CASE TOVREL_EXE CLIENT_EXE WORK_DIR
#     read       names, roles, values and places through both, where the
#                parked switch picture is no child; the switch, pressed
#                through MSAA, holds the window open, the reset button
#                pressed twice resets, and the switch pressed again ends the
#                run; the WinEvents that tell of each step
#     read_2x    the same on a screen of 192 DPI, where the window is twice
#                as large
#     no_client  a run that no client asks loads none of the libraries that
#                serve them
# The Wine prefix is the one that tovrel_wine_e2e.sh makes in WORK_DIR.
set -euo pipefail

readonly exit_seconds=40
readonly screen_width=1024
readonly screen_height=768
readonly window_size=121
# A client point inside the switch.
readonly switch_x=90 switch_y=18
# The libraries that serve accessibility clients, never loaded without one.
readonly served_by='ole32\.dll|oleaut32\.dll|oleacc\.dll|uiautomationcore\.dll'
readonly us_date='%-m/%-d/%Y'

here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/helpers.sh"
. "$here/../support/wine.sh"

case_name=$1
tovrel=$(realpath "$2")
client=$(realpath "$3")
work=$(realpath -m "$4")
use_wine "$work/prefix"

skip_unless_installed Xvfb wineserver
[ -f "$WINEPREFIX/system.reg" ] || fail "no Wine prefix in $WINEPREFIX"

scratch=$work/accessibility-$case_name
logs=$work/accessibility-$case_name-logs
rm -rf "$scratch" "$logs"
mkdir -p "$scratch" "$logs"
cd "$scratch"

factor=1
undo_dpi=
cleanup() {
  if [ -n "$undo_dpi" ]; then "$WINELOADER" reg delete 'HKCU\Control Panel\Desktop' /v LogPixels /f >/dev/null 2>&1 || true; fi
  stop_e2e
}

XVFB_LOG=$logs/xvfb.log start_e2e "${screen_width}x${screen_height}x24"
trap cleanup EXIT

# Wine's loader names every module it loads, with the process's id in front.
tovrel_log=$logs/tovrel.log
start_traced() {
  local quiet=$WINEDEBUG
  export WINEDEBUG=+pid,+loaddll
  start_tovrel
  export WINEDEBUG=$quiet
}

# The modules that the program's own process loaded, one a line, in lower case.
loaded_modules() {
  local pid
  pid=$(grep -F 'Loaded L"' "$tovrel_log" | grep -F "$(basename "$tovrel")" | head -n1 | cut -d: -f1)
  [ -n "$pid" ] || fail "Wine's loader did not name the program (see $tovrel_log)"
  grep "^$pid:" "$tovrel_log" | grep -o 'Loaded L"[^"]*"' | sed 's/.*\\//; s/"$//' | tr '[:upper:]' '[:lower:]' | sort -u
}

ask() { "$WINELOADER" "$client" "$@" 2>>"$logs/client.log"; }

# Fails unless every expected piece is in a line of the file.
expect_lines() {
  local file=$1 piece
  shift
  for piece in "$@"; do
    grep -qF -- "$piece" "$file" || { cat "$file" >&2; fail "$file has no line with: $piece"; }
  done
}

case $case_name in
read | read_2x)
  if [ "$case_name" = read_2x ]; then
    # Wine takes the screen's DPI from the prefix's LogPixels; the prefix
    # is shared, so the value goes again on the way out.
    factor=2 undo_dpi=1
    "$WINELOADER" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 192 /f >/dev/null 2>&1 ||
      fail "could not set LogPixels"
  fi
  side=$((factor * window_size))
  counter_file 41 "$(short_date "$us_date" yesterday)" 7 >resetw.dat
  before=$(short_date "$us_date")
  ask events >"$logs/events.txt" &
  events_pid=$!
  wait_until "$exit_seconds" grep -q listening "$logs/events.txt" || fail "the event listener did not start"
  # The client waits for the window; it is up before the program starts,
  # so that it presses the switch well within the window's two seconds.
  ask press 'The Switch' >"$logs/press.txt" &
  press_pid=$!
  start_traced
  wait "$press_pid" || { cat "$logs/press.txt" "$logs/client.log" >&2; fail "the switch could not be pressed"; }
  # The close timer was armed before the window showed, and the press came
  # after: its two seconds run out within the next three.
  expect_held_open "the switch pressed through MSAA did not hold the window open"

  ask msaa >"$logs/msaa.txt" || fail "no MSAA client object (see $logs/client.log)"
  centre_x=$(((screen_width - side) / 2))
  centre_y=$(((screen_height - side) / 2))
  # Roles: 8 alert, 41 static text, 44 check button, 43 push button, 23
  # status bar; states: 0x40 read-only, 0x10 checked.
  expect_lines "$logs/msaa.txt" \
    "msaa client role=8 name=\"Tovrel\" state=0x0 location=$centre_x,$centre_y,${side}x$side" \
    "role=41 name=\"Today's Date\" value=\"$before\" state=0x40" \
    'role=41 name="Number Of Loadings" value="42" state=0x40' \
    'role=41 name="Number Of Days" value="8" state=0x40' \
    'role=44 name="The Switch" state=0x10 action="Uncheck"' \
    'role=43 name="Reset Numbers" state=0x0 action="Press"' \
    'role=43 name="Author Of The Program" state=0x0 action="Press"' \
    'role=23 name="Hint" value='
  # The green switch lies where a click on it lands, in screen pixels.
  switch=$(grep -F 'state=0x10 action="Uncheck"' "$logs/msaa.txt" | grep -o 'location=[0-9,x]*' | tr -dc '0-9,x')
  IFS=',x' read -r left top width height <<<"$switch"
  point_x=$((centre_x + factor * switch_x)) point_y=$((centre_y + factor * switch_y))
  [ "$point_x" -ge "$left" ] && [ "$point_x" -lt $((left + width)) ] && [ "$point_y" -ge "$top" ] &&
    [ "$point_y" -lt $((top + height)) ] || fail "the switch is said to be at $switch"
  # Of the two switch pictures only the one in sight is a child: MSAA counts
  # seven, enumerates and navigates the same seven, and finds the switch at
  # its own middle.
  expect_lines "$logs/msaa.txt" 'children=7'
  switch_line=$(grep -F 'name="The Switch"' "$logs/msaa.txt")
  [ "$(wc -l <<<"$switch_line")" = 1 ] || { cat "$logs/msaa.txt" >&2; fail "MSAA gave other than one switch"; }
  switch_child=${switch_line#*child=} switch_child=${switch_child%% *}
  grep -qF " hit=$switch_child" <<<"$switch_line" || fail "a hit test at the switch's middle did not give it"
  listed=$(sed -n 's/^msaa child=\([0-9]*\) .*/\1/p' "$logs/msaa.txt" | tr '\n' ' ')
  tr -d '\r' <"$logs/msaa.txt" | grep -qx "msaa navigation ${listed% }" ||
    { cat "$logs/msaa.txt" >&2; fail "MSAA navigation met other children than it enumerated"; }

  ask uia >"$logs/uia.txt" || fail "no UI Automation element (see $logs/client.log)"
  # Control types: 50032 window, 50020 text, 50000 button, 50017 status
  # bar; the hidden switch picture is not among the children.
  expected=$'root 50032 Tovrel\nchild 50020 Today\'s Date\nchild 50020 Number Of Loadings\nchild 50020 Number Of Days'
  expected+=$'\nchild 50000 The Switch\nchild 50000 Reset Numbers\nchild 50000 Author Of The Program\nchild 50017 Hint'
  seen=$(sed -n 's/^uia \([a-z]*\) type=\([0-9]*\) name="\([^"]*\)".*/\1 \2 \3/p' "$logs/uia.txt")
  [ "$seen" = "$expected" ] || { cat "$logs/uia.txt" >&2; fail "UI Automation gave another tree"; }

  # As with the mouse, the second press resets, and saves at once.
  for _ in 1 2; do
    ask press 'Reset Numbers' >>"$logs/press.txt" || fail "the reset button could not be pressed"
  done
  wait_until "$exit_seconds" holds resetw.dat 1 "$before" 1 || fail "two presses of the reset button did not save 1 and 1"
  ask msaa >"$logs/msaa-reset.txt" || fail "no MSAA client object after the reset"
  expect_lines "$logs/msaa-reset.txt" 'name="Number Of Loadings" value="1"' 'name="Number Of Days" value="1"'
  ask press 'The Switch' >>"$logs/press.txt" || fail "the switch could not be pressed again"
  expect_exit "$exit_seconds"
  expect_holds resetw.dat 1 "$before" 1 "$(short_date "$us_date")"
  wait "$events_pid" || fail "the event listener did not see the window go"
  # The window appears as an alert; the switch's two pictures trade
  # places, one leaving the children and the other joining them; the counts
  # change their values; the pictures trade back.
  expected=$'alert 0\nhide 4\nshow 5\nvaluechange 2\nvaluechange 3\nshow 4\nhide 5'
  # The hint line's text follows the pointer, wherever the server put it.
  hint=$(grep -F 'name="Hint"' "$logs/msaa.txt" | sed 's/.*child=\([0-9]*\).*/\1/')
  seen=$(tr -d '\r' <"$logs/events.txt" | sed -n 's/^event \([a-z]*\) child=\([0-9]*\)$/\1 \2/p' | grep -v " $hint\$")
  [ "$seen" = "$expected" ] || { cat "$logs/events.txt" >&2; fail "other WinEvents than expected"; }
  # The check of the other case would see the libraries.
  loaded_modules >"$logs/modules.txt"
  for module in oleacc.dll uiautomationcore.dll; do
    grep -qx "$module" "$logs/modules.txt" || fail "$module was not loaded although a client asked"
  done
  ;;
no_client)
  counter_file 41 "$(short_date "$us_date" yesterday)" 7 >resetw.dat
  before=$(short_date "$us_date")
  start_traced
  expect_exit "$exit_seconds"
  expect_holds resetw.dat 42 "$before" 8 "$(short_date "$us_date")"
  loaded_modules >"$logs/modules.txt"
  grep -qx user32.dll "$logs/modules.txt" || fail "the list of loaded modules is not the program's"
  if grep -E -x "$served_by" "$logs/modules.txt"; then fail "loaded without a client (above)"; fi
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
pass
