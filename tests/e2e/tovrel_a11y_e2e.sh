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
#   bad_utf8  a counter file whose first line holds bytes that are no UTF-8
#             (a surrogate, as CESU-8 writes it): the report that names
#             them is read, and after its OK the window too
#   no_bus    without an accessibility bus no D-Bus library is mapped
set -euo pipefail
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
today=$(short_date %D)
SCRATCH=$(mktemp -d)
cd "$SCRATCH"
tovrel_log=$SCRATCH/tovrel.log
failure_logs=("$tovrel_log")
fail_unless_installed orca /usr/libexec/at-spi-bus-launcher /usr/libexec/at-spi2-registryd

desktop_pids=()
orca_pid=
stop_desktop() {
  local pid
  # Orca's polite end can take many seconds; its log is written already.
  if [ -n "$orca_pid" ]; then
    kill -9 "$orca_pid" 2>/dev/null || true
    wait_until 10 bash -c "! kill -0 $orca_pid 2>/dev/null" || true
  fi
  for pid in ${desktop_pids[@]+"${desktop_pids[@]}"}; do kill "$pid" 2>/dev/null || true; done
  stop_e2e
}

# Without -noreset the server resets when the bus launcher's connection
# closes, and the root window's AT_SPI_BUS property goes with it.
start_e2e "${screen_width}x${screen_height}x24" -noreset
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
  # shellcheck disable=SC2034 # the eval below sets all six; local keeps them here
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
  # A reader meets one switch, the one that shows: the parked green one is
  # no child of the window.
  [ "$(grep -c "^2|toggle button|The Switch|" <<<"$dump")" = 1 ] || fail "the parked green switch is in the tree"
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
  expect_exit
  expect_holds resetw.dat 42 "$today" 8
  ;;
hidpi)
  echo 'Xft.dpi: 192' | xrdb -nocpp -merge || fail "xrdb could not set Xft.dpi"
  start_screen_reader
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  expect_spoken 42 7
  expect_tree 2 42 7
  expect_exit
  ;;
actions)
  start_screen_reader
  counter_file 41 "$today" 7 >resetw.dat
  start_tovrel
  expect_spoken 42 7
  "${client[@]}" action "The Switch" || fail "the switch has no action"
  expect_held_open "the switch's action did not keep the window open"
  holds resetw.dat 41 "$today" 7 || fail "saved although the window was kept open"
  # The reset takes a press and a release of its own each; two clicks.
  "${client[@]}" action "Reset Numbers" || fail "the reset button has no action"
  "${client[@]}" action "Reset Numbers" || fail "the reset button has no action"
  wait_until 10 holds resetw.dat 1 "$today" 1 || fail "two reset actions did not save 1 and 1"
  expect_spoken 1 1
  running || fail "the program ended after the reset"
  "${client[@]}" action "The Switch" || fail "the switch has no action"
  expect_exit 10
  expect_holds resetw.dat 1 "$today" 1
  ;;
xwayland)
  # Under XWayland the root window has no AT_SPI_BUS property; the session
  # bus tells whether the bus launcher runs, and the launcher the address.
  start_screen_reader
  xprop -root -remove AT_SPI_BUS
  counter_file 41 "$today" 7 >resetw.dat
  WAYLAND_DISPLAY=wayland-tovrel-test start_tovrel
  expect_spoken 42 7
  expect_exit
  ;;
report)
  # The error report is read as an alert, and its button has an action.
  start_screen_reader
  start_tovrel
  wait_until 20 spoken "alert Tovrel." || fail "Orca did not read the report; it said: $(grep 'SPEECH OUTPUT' "$orca_log")"
  wait_until 20 spoken "File not found." || fail "Orca did not read the report's text"
  "${client[@]}" action OK || fail "the report's button has no action"
  expect_exit
  expect_holds resetw.dat 0 00.00.00 0
  ;;
bad_utf8)
  # The report quotes the line, and the bus drops a message whose text is
  # no valid UTF-8: the bytes must reach it as replacement characters.
  start_screen_reader
  printf '\xed\xa0\x80\r\n%s\r\n7\r\n' "$today" >resetw.dat
  start_tovrel
  wait_until 20 spoken "alert Tovrel." || fail "Orca did not read the report; it said: $(grep 'SPEECH OUTPUT' "$orca_log")"
  "${client[@]}" action OK || fail "pyatspi did not find the report's button"
  wait_until 20 spoken "notification Tovrel." ||
    fail "Orca did not read the window after the report; it said: $(grep 'SPEECH OUTPUT' "$orca_log")"
  expect_exit
  ;;
no_bus)
  # No session bus, no accessibility bus: nothing of D-Bus may be loaded in
  # the whole run, which goes on well past the first frame, when the bus
  # would have been looked for. The loader names every library it loads.
  unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
  counter_file 41 "$today" 7 >resetw.dat
  LD_DEBUG=files LD_DEBUG_OUTPUT=$SCRATCH/loader start_tovrel
  wait_for_window Tovrel >/dev/null || fail "no window"
  expect_exit
  cat "$SCRATCH"/loader.* >"$SCRATCH/loaded" || fail "the loader wrote no log"
  grep -q "file=libfontconfig" "$SCRATCH/loaded" || fail "the loader's log does not name the program's libraries"
  if grep -E "file=(libsystemd|libdbus)" "$SCRATCH/loaded"; then fail "a D-Bus library was loaded without a bus"; fi
  expect_holds resetw.dat 42 "$today" 7
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
pass
