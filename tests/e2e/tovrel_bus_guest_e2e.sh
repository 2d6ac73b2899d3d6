#!/usr/bin/env bash
# The accessibility bus is a guest: whatever it or its clients do, the
# program saves at its two seconds, ends on time, stays small and runs
# nothing that a bus address names. Each case runs the real program on a
# private X server beside a bus that misbehaves (bus_guest_peer.py plays
# the peers), and checks that the counter file changed at 2 s ± 0.3 s to
# the new counts, that the program ended with 0 within 2.6 s, and that its
# peak memory stayed under 32 MB.
#   tovrel_bus_guest_e2e.sh CASE PATH_TO_TOVREL
# Cases:
#   never_answers   a socket that never answers, and one that answers the
#                   authentication and then nothing
#   stopped_before  the bus daemon stopped before the start
#   stopped_after   the bus daemon stopped after the map, with replies
#                   pending
#   cache_flood     four connections that ask for the cache 10 000 times
#                   each and read no reply
#   long_paths      40 calls on paths of 32 000 parts
#   embed_refused   the registry refuses the application late, while
#                   clients flood
#   unixexec        a bus address that would run a command, on the root
#                   window and in the environment
#   answers         calls with wrong arguments, a Set of a read-only
#                   property and actions that would do nothing get the
#                   errors and the no that D-Bus and AT-SPI have for them
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
. "$here/helpers.sh"

case_name=$1
tovrel=$(realpath "$2")
peer=(/usr/bin/python3 "$here/bus_guest_peer.py")
readonly saved_from_ms=1700 saved_by_ms=2300 ended_by_ms=2600 peak_limit_kb=32768

export LC_ALL=C
unset AT_SPI_BUS_ADDRESS DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY
fail_unless_installed dbus-daemon xprop
SCRATCH=$(mktemp -d)
cd "$SCRATCH" || exit 1
peer_pids=()
stop_peers() {
  local pid
  for pid in ${peer_pids[@]+"${peer_pids[@]}"}; do
    kill -CONT "$pid" 2>/dev/null || true
    kill "$pid" 2>/dev/null || true
  done
  stop_e2e
}
start_xvfb 1024x768x24 -noreset || fail "Xvfb did not start"
trap stop_peers EXIT

today=$(date +%D)
yesterday=$(date -d yesterday +%D)

# A private bus daemon at $SCRATCH/bus; sets bus and bus_pid.
start_bus() {
  bus=unix:path=$SCRATCH/bus
  dbus-daemon --session --nofork --address="$bus" >"$SCRATCH/bus.log" 2>&1 &
  bus_pid=$!
  peer_pids+=("$bus_pid")
  wait_until 10 test -S "$SCRATCH/bus" || fail "the bus daemon did not start"
}

# The registry on it, with a listener, so that the program registers.
start_registry() {
  "${peer[@]}" registry "$bus" "$@" >"$SCRATCH/registry.log" 2>&1 &
  peer_pids+=($!)
  wait_until 10 dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.DBus / \
    org.freedesktop.DBus.GetNameOwner string:org.a11y.atspi.Registry >/dev/null 2>&1 ||
    fail "the registry did not start: $(cat "$SCRATCH/registry.log")"
}

# Runs the program with 41, yesterday and 7, with the peer's options, and
# checks the save, the end and the memory.
expect_guest_kept() {
  local figures saved_ms=-1 exit_ms=-1 exit_code=-1 peak_kb=-1
  counter_file 41 "$yesterday" 7 >resetw.dat
  figures=$("${peer[@]}" run "$@" -- "$tovrel") || fail "the peer failed"
  echo "$figures"
  eval "$figures"
  [ "$exit_code" = 0 ] || fail "exit code $exit_code ($figures)"
  [ "$exit_ms" -ge 0 ] && [ "$exit_ms" -le "$ended_by_ms" ] || fail "ended at $exit_ms ms ($figures)"
  [ "$saved_ms" -ge "$saved_from_ms" ] && [ "$saved_ms" -le "$saved_by_ms" ] || fail "saved at $saved_ms ms ($figures)"
  [ "$peak_kb" -lt "$peak_limit_kb" ] || fail "peak memory $peak_kb kB ($figures)"
  expect_holds resetw.dat 42 "$today" 8 "$(date +%D)"
}

case "$case_name" in
never_answers)
  for mode in plain --auth; do
    socket=$SCRATCH/never-$mode.sock
    "${peer[@]}" silent "$socket" ${mode/plain/} &
    peer_pids+=($!)
    wait_until 10 test -S "$socket" || fail "the silent peer did not start"
    AT_SPI_BUS_ADDRESS=unix:path=$socket expect_guest_kept none
  done
  ;;
stopped_before)
  start_bus
  kill -STOP "$bus_pid"
  AT_SPI_BUS_ADDRESS=$bus expect_guest_kept "$bus"
  ;;
stopped_after)
  start_bus
  start_registry
  AT_SPI_BUS_ADDRESS=$bus expect_guest_kept "$bus" --flood cache:1:2000 --stop "$bus_pid"
  ;;
cache_flood)
  start_bus
  start_registry
  AT_SPI_BUS_ADDRESS=$bus expect_guest_kept "$bus" --flood cache:4:10000
  ;;
long_paths)
  start_bus
  start_registry
  AT_SPI_BUS_ADDRESS=$bus expect_guest_kept "$bus" --flood long:1:40
  ;;
embed_refused)
  start_bus
  start_registry --refuse-embed-after 0.8
  AT_SPI_BUS_ADDRESS=$bus expect_guest_kept "$bus" --flood cache:4:10000
  ;;
unixexec)
  marker=$SCRATCH/marker
  address="unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=touch%20$marker"
  xprop -root -f AT_SPI_BUS 8s -set AT_SPI_BUS "$address" || fail "could not set AT_SPI_BUS"
  expect_guest_kept none
  [ ! -e "$marker" ] || fail "the root window's bus address ran a command"
  AT_SPI_BUS_ADDRESS=$address expect_guest_kept none
  [ ! -e "$marker" ] || fail "the environment's bus address ran a command"
  ;;
answers)
  start_bus
  start_registry
  counter_file 41 "$yesterday" 7 >resetw.dat
  AT_SPI_BUS_ADDRESS=$bus start_tovrel
  "${peer[@]}" answers "$bus" "$APP_PID" || fail "wrong answers"
  # None of the idle actions held the window.
  expect_exit 10
  expect_holds resetw.dat 42 "$today" 8 "$(date +%D)"
  ;;
*)
  fail "unknown case $case_name"
  ;;
esac
pass
