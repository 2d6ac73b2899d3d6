# shellcheck shell=bash
# A private X server for the shell tests and the benchmark. Source this file.
#
#   start_xvfb [WIDTHxHEIGHTxDEPTH] [Xvfb option...]
#       starts Xvfb on a display it picks itself, exports DISPLAY and sets
#       XVFB_PID; fails when no server answers within 20 seconds. The server
#       writes its log to $XVFB_LOG when that is set.
#   stop_xvfb
#       stops it again; safe to call when none runs.

start_xvfb() {
  local screen=${1:-1024x768x24}
  [ $# -gt 0 ] && shift
  local fifo display=""
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  # Xvfb writes the number of the display it took into fd 3 once it accepts
  # connections, so there is neither a race for a number nor a poll.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp "$@" 3>"$fifo" </dev/null >"${XVFB_LOG:-/dev/null}" 2>&1 &
  XVFB_PID=$!
  read -r -t 20 display <"$fifo" || true
  rm -f "$fifo"
  if [ -z "$display" ]; then
    echo "Xvfb did not start" >&2
    stop_xvfb
    return 1
  fi
  export DISPLAY=":$display"
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
  fi
  XVFB_PID=
  return 0
}
