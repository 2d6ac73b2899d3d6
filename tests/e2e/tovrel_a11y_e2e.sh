#!/usr/bin/env bash
# End-to-end tests of what a screen-reader user gets: the real program on a
# private X server with what a Linux desktop has for assistive technology,
# a session bus, the accessibility bus and its registry from at-spi2-core,
# and Orca, whose speech goes nowhere but into its debug log.
#   tovrel_a11y_e2e.sh CASE PATH_TO_TOVREL
# Cases:
#   speech    Orca speaks the date, the loadings and the days when the
#             window shows; pyatspi finds the tree, at factor 1, and gets
#             it in the application's cache
#   hidpi     the same tree at factor 2 (Xft.dpi 192)
#   actions   the switch's action holds the window open and lets it close,
#             the reset's action saves 1 and 1 and Orca speaks the new counts
#   xwayland  the same with the bus found through the session bus, as under
#             XWayland, where the root window does not name it
#   report    the error report is read as an alert; its button's action
#             dismisses it
#   no_bus    without an accessibility bus no D-Bus library is mapped
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)

# Everything runs inside a session bus of its own.
if [ -z "${TOVREL_A11Y_SESSION:-}" ] && [ "${1:-}" != no_bus ]; then
  exec dbus-run-session -- env TOVREL_A11Y_SESSION=1 "$0" "$@"
fi
. "$here/helpers.sh"

case_name=$1
tovrel=$(realpath "$2")
client=(/usr/bin/python3 "$here/tovrel_a11y_client.py")
readonly screen_width=1024 screen_height=768 size=121

export LC_ALL=C
today=$(date +%D)
SCRATCH=$(mktemp -d)
cd "$SCRATCH" || exit 1
fail_unless_installed orca /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd

desktop_pids=()
orca_pid=
stop_desktop() {
  local pid
  # Orca's polite end can take many seconds; its log is written already.
  if [ -n "$orca_pid" ]; then
    kill -9 "$orca_pid" 2>/dev/null
    wait_until 10 bash -c "! kill -0 $orca_pid 2>/dev/null"
  fi
  for pid in "${desktop_pids[@]}"; do kill "$pid" 2>/dev/null; done
  stop_e2e
}

# Without -noreset the server resets when the bus launcher's connection
# closes, and the root window's AT_SPI_BUS property goes with it.
start_xvfb "${screen_width}x${screen_height}x24" -noreset || exit 1
trap stop_desktop EXIT

# The accessibility bus, which puts its address on the root window, the
# registry on it, and Orca with its speech in the debug log.
start_screen_reader() {
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  desktop_pids+=($!)
  wait_until 20 bash -c "xprop -root AT_SPI_BUS 2>/dev/null | grep -q unix:" || fail "no accessibility bus"
  /usr/libexec/at-spi2-registryd --use-gnome-session=false >/dev/null 2>&1 &
  desktop_pids+=($!)
  mkdir -p "$SCRATCH/orca"
  orca_log=$SCRATCH/orca.log
  # Orca refuses to start while another of this user runs, and the one the
  # case before killed may still be on its way out.
  wait_until 15 bash -c "! pgrep -u $(id -u) -x orca >/dev/null" ||
    fail "another Orca of this user still runs: $(pgrep -a -u "$(id -u)" -x orca)"
  # Orca does not start while another of this user runs; CTest keeps these
  # cases apart (RESOURCE_LOCK orca). With braille disabled Orca 43 stops
  # half-way through its start; without brltty it only logs a failure.
  # Its debug log is written a line at a time here, as Orca writes it
  # through a buffer that is flushed only when full or at its end.
  /usr/bin/python3 -c '
import builtins, runpy, sys
plain_open = builtins.open
def open_line_buffered(file, mode="r", *args, **kwargs):
    if file == sys.argv[-1] and "w" in mode:
        kwargs.setdefault("buffering", 1)
    return plain_open(file, mode, *args, **kwargs)
builtins.open = open_line_buffered
sys.argv[0] = "/usr/bin/orca"
runpy.run_path("/usr/bin/orca", run_name="__main__")
' --user-prefs "$SCRATCH/orca" --disable speech --debug-file "$orca_log" >"$SCRATCH/orca.out" 2>&1 &
  orca_pid=$!
  disown "$orca_pid"
  wait_until 30 grep -q "ORCA: Starting registry" "$orca_log" 2>/dev/null ||
    fail "Orca did not start: $(tail -3 "$SCRATCH/orca.out") $(tail -3 "$orca_log")"
}

start_tovrel() {
  "$tovrel" &
  APP_PID=$!
}

wait_for_exit() {
  wait_until "${1:-20}" bash -c "! kill -0 $APP_PID 2>/dev/null" || fail "the program did not end"
  wait "$APP_PID"
  exit_code=$?
  APP_PID=
}

file_is() {
  [ "$(cat resetw.dat 2>/dev/null)" = "$(counter_file "$1" "$2" "$3")" ]
}

spoken() {
  grep -F "SPEECH OUTPUT: '$1'" "$orca_log" >/dev/null
}

# What Orca says when the window shows, with the counts given.
expect_spoken() {
  wait_until 20 spoken "notification Tovrel." || fail "Orca did not announce the window; it said: $(grep 'SPEECH OUTPUT' "$orca_log")"
  wait_until 20 spoken "Today's Date $today. Number Of Loadings $1. Number Of Days $2." ||
    fail "Orca did not speak the counts $1 and $2; it said: $(grep 'SPEECH OUTPUT' "$orca_log")"
}

# The tree as a client sees it, against the window's layout in units: the
# window where the X server has it, each control at its place times the
# factor.
expect_tree() {
  local scale=$1 loadings=$2 days=$3 dump X=0 Y=0 WIDTH=0 HEIGHT=0 SCREEN=0 WINDOW=0 window
  window=$(wait_for_window Tovrel) || fail "no window"
  eval "$(xdotool getwindowgeometry --shell "$window")"
  dump=$("${client[@]}" dump) || fail "the client found no tree"
  echo "$dump"
  at() { echo "$((X + $1 * scale)),$((Y + $2 * scale)),$(($3 * scale)),$(($4 * scale))"; }
  local expected=(
    "toolkit|Tovrel forms|"
    "0|application|Tovrel|-||-"
    "1|notification|Tovrel|-|enabled,sensitive,showing,visible|$(at 0 0 $size $size)"
    "2|label|Today's Date $today.|$today|enabled,sensitive,showing,visible|$(at 11 48 54 13)"
    "2|label|Number Of Loadings $loadings.|$loadings|enabled,sensitive,showing,visible|$(at 11 64 54 13)"
    "2|label|Number Of Days $days.|$days|enabled,sensitive,showing,visible|$(at 11 80 54 13)"
    "2|toggle button|The Switch|-|checkable,enabled,sensitive,showing,visible|$(at 72 10 41 19)"
    "2|push button|Reset Numbers|-|enabled,sensitive,showing,visible|$(at 0 0 15 16)"
    "2|push button|Author Of The Program|-|enabled,sensitive,showing,visible|$(at 9 12 20 20)"
    "2|status bar|Hint|"
  )
  local line
  for line in "${expected[@]}"; do
    grep -qF -- "$line" <<<"$dump" || fail "the tree lacks: $line"
  done
  # The switch that is not shown stays in the tree, parked and not showing.
  grep -q "^2|toggle button|The Switch|-|checkable,checked,enabled,sensitive,visible|" <<<"$dump" ||
    fail "the parked green switch is missing or showing"
}

case "$case_name" in
speech)
  start_screen_reader
  counter_file 41 "01/01/99" 7 >resetw.dat
  start_tovrel
  expect_spoken 42 8
  # A client meeting the application gets the whole window in one answer.
  "${client[@]}" cache || fail "the tree did not come in the cache"
  expect_tree 1 42 8
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  file_is 42 "$today" 8 || fail "resetw.dat holds $(od -c resetw.dat | head -3)"
  ;;
hidpi)
  echo 'Xft.dpi: 192' | xrdb -nocpp -merge || fail "xrdb could not set Xft.dpi"
  start_screen_reader
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  expect_spoken 42 7
  expect_tree 2 42 7
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  ;;
actions)
  start_screen_reader
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  expect_spoken 42 7
  "${client[@]}" action "The Switch" || fail "the switch has no action"
  sleep 3 # past the close timer's two seconds
  kill -0 "$APP_PID" 2>/dev/null || fail "the switch's action did not keep the window open"
  file_is 41 "$today" 7 || fail "saved although the window was kept open"
  # The reset takes a press and a release of its own each; two clicks.
  "${client[@]}" action "Reset Numbers" || fail "the reset button has no action"
  "${client[@]}" action "Reset Numbers" || fail "the reset button has no action"
  wait_until 10 file_is 1 "$today" 1 || fail "two reset actions did not save 1 and 1"
  expect_spoken 1 1
  kill -0 "$APP_PID" 2>/dev/null || fail "the program ended after the reset"
  "${client[@]}" action "The Switch" || fail "the switch has no action"
  wait_for_exit 10
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  file_is 1 "$today" 1 || fail "resetw.dat holds $(od -c resetw.dat | head -3)"
  ;;
xwayland)
  # Under XWayland the root window has no AT_SPI_BUS property; the session
  # bus tells whether the bus launcher runs, and the launcher the address.
  start_screen_reader
  xprop -root -remove AT_SPI_BUS
  counter_file 41 "$today" 7 >resetw.dat
  WAYLAND_DISPLAY=wayland-tovrel-test start_tovrel
  expect_spoken 42 7
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  ;;
report)
  # The error report is read as an alert, and its button has an action.
  start_screen_reader
  start_tovrel
  wait_until 20 spoken "alert Tovrel." || fail "Orca did not read the report; it said: $(grep 'SPEECH OUTPUT' "$orca_log")"
  wait_until 20 spoken "File not found." || fail "Orca did not read the report's text"
  "${client[@]}" action OK || fail "the report's button has no action"
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  file_is 0 "00.00.00" 0 || fail "resetw.dat holds $(od -c resetw.dat | head -3)"
  ;;
no_bus)
  # No session bus, no accessibility bus: nothing of D-Bus may be loaded.
  unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  window=$(wait_for_window Tovrel) || fail "no window"
  # The switch holds the window open, long after its first frame, when the
  # bus would have been looked for.
  xdotool mousemove --window "$window" 90 18 click 1
  sleep 3 # past the close timer's two seconds
  maps=$(cat "/proc/$APP_PID/maps") || fail "the program ended too soon"
  if grep -E "libsystemd|libdbus" <<<"$maps"; then fail "a D-Bus library is mapped without a bus"; fi
  xdotool mousemove --window "$window" 90 18 click 1
  wait_for_exit
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
pass
