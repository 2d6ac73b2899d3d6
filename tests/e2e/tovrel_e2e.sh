#!/usr/bin/env bash
# End-to-end tests of the real program in a private X server, driven by
# xdotool, on the bare server or under a window manager.
#   tovrel_e2e.sh CASE PATH_TO_TOVREL [WINDOW_MANAGER]
#     typical, switch, reset, missing, report_keys, two_monitors, hidpi;
#     under a window manager also focus and terminal
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/helpers.sh"

case_name=$1
tovrel=$(realpath "$2")
wm=${3:-}

readonly screen_width=1024 screen_height=768 size=121
# Two monitors of 1920 x 1080 side by side on one screen.
readonly monitor_width=1920 monitor_height=1080

export LC_ALL=C
date_format=%D
today=$(date "+$date_format")
SCRATCH=$(mktemp -d)
cd "$SCRATCH" || exit 1
case $case_name in
# Monitors set with xrandr vanish when the last client goes unless the
# server keeps its state.
two_monitors) start_e2e "$((2 * monitor_width))x${monitor_height}x24" -noreset ;;
# So do X resources set with xrdb.
hidpi) start_e2e "${screen_width}x${screen_height}x24" -noreset ;;
*) start_e2e "${screen_width}x${screen_height}x24" ;;
esac
[ -z "$wm" ] || start_wm "$wm"

main_window() {
  wait_for_window Tovrel
}

file_is() {
  holds resetw.dat "$@"
}

expect_file() {
  expect_holds resetw.dat "$@"
}

# Checks that the window is SIZE x SIZE (121 unless given) and centred in
# the area X Y W H.
expect_centred_in() {
  # shellcheck disable=SC2034 # the eval below sets all six; local keeps them here
  local X=0 Y=0 WIDTH=0 HEIGHT=0 SCREEN=0 WINDOW=0 side=${5:-$size}
  eval "$(xdotool getwindowgeometry --shell "$window")"
  [ "$WIDTH" = "$side" ] && [ "$HEIGHT" = "$side" ] || fail "window is ${WIDTH}x${HEIGHT}, not ${side}x${side}"
  [ "$X" = $(($1 + ($3 - side) / 2)) ] && [ "$Y" = $(($2 + ($4 - side) / 2)) ] ||
    fail "window at $X,$Y is not centred in ${3}x${4}+$1+$2"
}

# The focus and terminal cases start the program while another window has
# the keyboard, which only a window manager gives.
need_wm() {
  [ -n "$wm" ] || fail "the $case_name case needs a window manager"
}

# With the file at 41, today and 7: a click on the switch at X Y keeps the
# window open past the close timer, a second lets it end and save.
keep_open_then_close() {
  keep_open "$@"
  let_close "$@"
}

keep_open() {
  click "$1" "$2" # red: keep the window open
  expect_held_open "a click on the switch at $1,$2 did not keep the window open"
  file_is 41 "$today" 7 || fail "saved although the window was kept open"
}

let_close() {
  click "$1" "$2" # green: 200 ms to the end
  expect_exit 10
  expect_file 42 "$today" 7
}

case "$case_name" in
typical)
  counter_file 41 "01/01/99" 7 >resetw.dat
  start_tovrel
  window=$(main_window) || fail "no window"
  expect_centred_in 0 0 "$screen_width" "$screen_height"
  expect_exit
  [ "$elapsed_ms" -ge 1900 ] && [ "$elapsed_ms" -lt 10000 ] || fail "ended after ${elapsed_ms} ms"
  expect_file 42 "$today" 8
  ;;
switch)
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  window=$(main_window) || fail "no window"
  keep_open_then_close 90 18
  ;;
reset)
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  window=$(main_window) || fail "no window"
  click 90 18
  click 5 5
  click 5 5
  wait_until 10 file_is 1 "$today" 1 || fail "two clicks on the reset button did not reset"
  running || fail "the program ended after the reset"
  click 90 18
  expect_exit 10
  expect_file 1 "$today" 1
  ;;
hidpi)
  # A desktop that asks for twice the size, as KDE and Xfce do: the window
  # is 242 x 242 pixels, centred, and takes clicks at doubled places.
  echo 'Xft.dpi: 192' | xrdb -nocpp -merge || fail "xrdb could not set Xft.dpi"
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  window=$(main_window) || fail "no window"
  expect_centred_in 0 0 "$screen_width" "$screen_height" $((2 * size))
  keep_open_then_close 180 36
  ;;
missing)
  start_tovrel
  report=$(wait_for_window Tovrel) || fail "no report"
  eval "$(xdotool getwindowgeometry --shell "$report")"
  [ "$WIDTH" != "$size" ] || fail "the main window showed before the report"
  # Its owner is not on screen yet, so it names none.
  xprop -id "$report" WM_TRANSIENT_FOR | grep -q 'not found' || fail "the report is transient for an unmapped window"
  expect_exit
  expect_file 0 "00.00.00" 0
  ;;
report_keys)
  # The report takes the keyboard: Escape typed at the keyboard closes it,
  # and the window follows.
  start_tovrel
  report=$(wait_for_window Tovrel) || fail "no report"
  # Without a window manager the keyboard follows the pointer.
  [ -n "$wm" ] || xdotool mousemove --window "$report" 10 10
  wait_until 10 bash -c "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = $report ] || [ -z '$wm' ]" ||
    fail "the report did not get the keyboard"
  xdotool key Escape
  wait_until 10 bash -c "xdotool search --onlyvisible --name '^Tovrel\$' getwindowgeometry 2>/dev/null | grep -q 'Geometry: ${size}x${size}'" ||
    fail "Escape did not close the report"
  expect_exit
  expect_file 0 "00.00.00" 0
  ;;
two_monitors)
  # Centred on the primary monitor, else on the first one listed, never
  # across the join.
  counter_file 41 "$today" 7 >resetw.dat
  layouts=(
    "left screen|right none|0"
    "left none|*right screen|$monitor_width"
  )
  for layout in "${layouts[@]}"; do
    IFS='|' read -r first second expected_x <<<"$layout"
    xrandr --listmonitors | awk 'NR > 1 { sub(/^\*/, "", $2); print $2 }' | while read -r name; do
      xrandr --delmonitor "$name" >/dev/null || fail "xrandr could not remove monitor $name"
    done
    for monitor in "$first" "$second"; do
      read -r name outputs <<<"$monitor"
      offset=0
      [ "${name#\*}" = right ] && offset=$monitor_width
      xrandr --setmonitor "$name" "${monitor_width}/508x${monitor_height}/286+${offset}+0" "$outputs" >/dev/null ||
        fail "xrandr could not set monitor $name"
    done
    start_tovrel
    window=$(main_window) || fail "no window"
    expect_centred_in "$expected_x" 0 "$monitor_width" "$monitor_height"
    expect_exit
  done
  ;;
focus)
  # What the user types while the window is up stays where they type it.
  need_wm
  focus_case 41 7 90 18 10 "$SCRATCH/keys.log"
  ;;
terminal)
  # Started from a terminal that covers the middle of the screen, as people
  # start it: the window comes on top of the terminal, and what is typed
  # meanwhile still goes to the terminal. The terminal's colour is one that
  # the window does not show at its centre.
  need_wm
  terminal_colour=FF00FF
  xterm -T Terminal -bg "#$terminal_colour" -geometry 100x35+160+100 -e sh -c 'cat >typed.txt' 2>/dev/null &
  term_pid=$!
  start_while_focused "$(wait_for_window Terminal)" 41 "$today" 7
  expect_centred_in 0 0 "$screen_width" "$screen_height"
  centre_x=$(((screen_width - size) / 2 + size / 2)) centre_y=$(((screen_height - size) / 2 + size / 2))
  eval "$(xdotool getwindowgeometry --shell "$focused" | sed 's/^/TERMINAL_/')"
  [ "$TERMINAL_X" -lt "$centre_x" ] && [ $((TERMINAL_X + TERMINAL_WIDTH)) -gt "$centre_x" ] &&
    [ "$TERMINAL_Y" -lt "$centre_y" ] && [ $((TERMINAL_Y + TERMINAL_HEIGHT)) -gt "$centre_y" ] ||
    fail "the terminal does not cover the middle of the screen"
  centre_shows_window() {
    on_top=$(screen_pixel "$centre_x" "$centre_y")
    [ -n "$on_top" ] && [ "$on_top" != "$terminal_colour" ]
  }
  wait_until 10 centre_shows_window || fail "the terminal covers the window"
  keep_open 90 18
  typed="kept where typed"
  xdotool type --delay 10 "$typed"
  xdotool key Return
  wait_until 10 grep -qx "$typed" typed.txt || fail "the terminal got \"$(cat typed.txt)\", not \"$typed\""
  expect_focus_kept
  # Once nothing else can cover it, the screen shows the window's own pixel.
  xdotool windowunmap --sync "$focused"
  [ "$on_top" = "$(screen_pixel "$centre_x" "$centre_y")" ] || fail "the screen showed #$on_top at the centre, not the window"
  let_close 90 18
  kill "$term_pid" 2>/dev/null || true
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
pass
