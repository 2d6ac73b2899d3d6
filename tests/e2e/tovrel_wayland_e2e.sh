#!/usr/bin/env bash
# End-to-end tests of the real program in a Wayland session, as GNOME's and
# KDE's users run it today: the compositor runs nested in a private X server,
# the program reaches it through XWayland, and what the user sees is read
# from the private server, where the compositor shows its output.
#   tovrel_wayland_e2e.sh terminal PATH_TO_TOVREL COMPOSITOR [STARTS]
#     COMPOSITOR is kwin_wayland (KDE) or mutter (GNOME); STARTS (20 unless
#     given) is how often the program starts in the one session.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/helpers.sh"

case_name=$1
tovrel=$(realpath "$2")
compositor=${3:-}
starts=${4:-20}

readonly output_width=1280 output_height=800 size=121
readonly compositor_limit=60 window_limit=10
# A colour that the window does not show at its centre.
readonly terminal_colour=FF00FF

export LC_ALL=C
date_format=%D
SCRATCH=$(mktemp -d)
cd "$SCRATCH" || exit 1

[ "$case_name" = terminal ] || fail "unknown case $case_name"
case $compositor in
kwin_wayland | mutter) ;;
*) fail "unknown compositor '$compositor'" ;;
esac
skip_unless_installed "$compositor" Xwayland xterm dbus-launch
fail_unless_installed Xvfb xdotool xwininfo cc

start_e2e "${output_width}x${output_height}x24"
host_display=$DISPLAY
child_pid=
stop_session() {
  if [ -n "$child_pid" ]; then kill "$child_pid" 2>/dev/null || true; fi
  stop_e2e
}
trap stop_session EXIT
cc -O2 -o "$SCRATCH/screen_pixel" "$here/screen_pixel.c" -lX11 || fail "could not build screen_pixel.c"

# Starts the compositor on the private server with XWayland and waits until
# it names its X display; then DISPLAY is XWayland's, where the program, the
# terminal and xdotool's questions go, and host_display stays the private
# server's, where keys are typed and the screen is read. A compositor that
# does not come up skips the case: that says nothing of the program.
start_compositor() {
  export XDG_RUNTIME_DIR=$SCRATCH/.runtime HOME=$SCRATCH/home
  mkdir -p "$XDG_RUNTIME_DIR" "$HOME"
  chmod 700 "$XDG_RUNTIME_DIR" "$HOME"
  eval "$(dbus-launch --sh-syntax)" || skip "no session bus"
  local names=$SCRATCH/displays compositor_log=$SCRATCH/compositor.log
  # The child says which display the session has and stays while it runs;
  # it goes with the test, as the compositor may leave it behind.
  local child=$SCRATCH/session-child
  # shellcheck disable=SC2016 # the child expands them, not this script
  printf '#!/bin/sh\necho "$$ $DISPLAY $XAUTHORITY" >%s.tmp && mv %s.tmp %s && exec sleep 3600 >/dev/null 2>&1\n' "$names" "$names" "$names" >"$child"
  chmod +x "$child"
  case $compositor in
  kwin_wayland)
    # The installed kwin_wayland carries a file capability, which a
    # container may refuse to grant; a plain copy runs without it.
    cp "$(command -v kwin_wayland)" "$SCRATCH/kwin_wayland" || fail "could not copy kwin_wayland"
    KWIN_COMPOSE=Q QT_QPA_PLATFORM=wayland "$SCRATCH/kwin_wayland" --xwayland --socket "tovrel-$$" \
      --x11-display "$host_display" --width "$output_width" --height "$output_height" -- "$child" \
      >"$compositor_log" 2>&1 &
    ;;
  mutter)
    MUTTER_DEBUG_DUMMY_MODE_SPECS="${output_width}x${output_height}" \
      mutter --nested --wayland --wayland-display "tovrel-$$" --sm-disable -- "$child" >"$compositor_log" 2>&1 &
    ;;
  esac
  WM_PID=$!
  wait_until "$compositor_limit" bash -c "test -s '$names' || ! kill -0 $WM_PID 2>/dev/null" || true
  [ -s "$names" ] ||
    skip "$compositor did not start within ${compositor_limit}s: $(tail -n 3 "$compositor_log" | tr '\n' ' ')"
  local xwayland_display xwayland_authority
  read -r child_pid xwayland_display xwayland_authority <"$names"
  [ -n "$xwayland_display" ] || skip "$compositor started without XWayland"
  export DISPLAY=$xwayland_display
  # mutter's XWayland admits only the clients that hold its key.
  [ -z "$xwayland_authority" ] || export XAUTHORITY=$xwayland_authority
  failure_logs+=("$compositor_log")
}

# Runs a command on the private server. It admits every local client, so
# XWayland's key does not matter there.
on_host() {
  DISPLAY=$host_display "$@"
}

# Where the compositor's output lies on the private server: its one window.
find_output() {
  local id
  id=$(on_host xwininfo -root -children | awk '/^ +0x[0-9a-f]+ / { print $1; exit }')
  [ -n "$id" ] || fail "$compositor shows no output on the private server"
  output_x=$(on_host xwininfo -id "$id" | awk '/Absolute upper-left X/ { print $NF }')
  output_y=$(on_host xwininfo -id "$id" | awk '/Absolute upper-left Y/ { print $NF }')
}

# The colour at X Y of the compositor's output, as the user sees it.
output_pixel() {
  on_host "$SCRATCH/screen_pixel" $((output_x + $1)) $((output_y + $2))
}

# Types TEXT and Return at the private server, which hands the keys to the
# compositor, which gives them to the window with the keyboard.
type_line() {
  on_host xdotool type --delay 10 "$1"
  on_host xdotool key Return
}

main_window() {
  wait_for_window Tovrel "$window_limit"
}

start_compositor
find_output
read -r screen_width screen_height < <(xdpyinfo | awk '/dimensions:/ { sub(/x/, " ", $2); print $2 }')
[ -n "$screen_width" ] || fail "no screen size on XWayland"
centre_x=$(((screen_width - size) / 2 + size / 2)) centre_y=$(((screen_height - size) / 2 + size / 2))

# The terminal covers the middle of the screen and has the keyboard, as a
# click on it gives: the click goes in where a person's would, through the
# compositor.
xterm -T Terminal -bg "#$terminal_colour" -geometry 100x35+160+100 -e sh -c 'cat >typed.txt' 2>/dev/null &
term_pid=$!
terminal=$(wait_for_window Terminal "$window_limit") || fail "the terminal did not show"
eval "$(xdotool getwindowgeometry --shell "$terminal" | sed 's/^/TERMINAL_/')"
on_host xdotool mousemove $((output_x + TERMINAL_X + 20)) $((output_y + TERMINAL_Y + 20)) click 1
wait_until "$window_limit" bash -c "[ \"\$(xdotool getwindowfocus 2>/dev/null)\" = $terminal ]" ||
  fail "a click on the terminal did not give it the keyboard"
# mutter shows a new window growing into its place.
terminal_covers_centre() {
  [ "$(output_pixel "$centre_x" "$centre_y")" = "$terminal_colour" ]
}
wait_until "$window_limit" terminal_covers_centre || fail "the terminal does not cover the middle of the screen"

# The colour of the window's own pixel X Y, as the program drew it.
own_pixel() {
  "$SCRATCH/screen_pixel" "$1" "$2" "$window"
}

# The window lives two seconds, so the screen is read as often as can be:
# the window's own pixel once, the screen's until it matches.
own=
window_shows() {
  [ -n "$own" ] || own=$(own_pixel $((size / 2)) $((size / 2)))
  [ -n "$own" ] && [ "$own" != "$terminal_colour" ] && [ "$(output_pixel "$centre_x" "$centre_y")" = "$own" ]
}

# Each start: typing goes on while the window comes up, the screen shows the
# window's own picture at its centre, every key stays in the terminal, and
# the window saves and ends by itself.
for start in $(seq "$starts"); do
  today=$(date "+$date_format")
  counter_file 41 "$today" 7 >resetw.dat
  type_line "before $start"
  start_tovrel
  window=$(main_window) || fail "start $start: no window"
  own=
  type_line "while $start" &
  typing=$!
  if ! wait_until "$window_limit" window_shows; then
    seen=$(output_pixel "$centre_x" "$centre_y")
    running || fail "start $start: the window ended without its picture on the screen (#$seen at the centre)"
    fail "start $start: the screen shows #$seen at the centre, not the window's #$(own_pixel $((size / 2)) $((size / 2)))"
  fi
  wait "$typing"
  [ "$(xdotool getwindowfocus)" = "$terminal" ] || fail "start $start: the window took the keyboard"
  expect_exit
  expect_holds resetw.dat 42 "$today" 7 "$(date "+$date_format")"
  wait_until "$window_limit" grep -qx "while $start" typed.txt ||
    fail "start $start: the terminal got \"$(tail -n 2 typed.txt | tr '\n' '|')\", not what was typed"
done
kill "$term_pid" 2>/dev/null || true
pass "$starts starts under $compositor"
