# Shared by the end-to-end tests of the real program: a private X server,
# a window manager on it if wanted, small waits and the counter file's bytes.
# Source it; start_e2e starts the server, and on exit the program, the window
# manager, the server and the scratch directory go.

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

start_e2e() {
  start_xvfb "$@" || exit 1
  trap stop_e2e EXIT
}

stop_e2e() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
  [ -n "${WM_PID:-}" ] && kill "$WM_PID" 2>/dev/null
  stop_xvfb
  [ -n "${SCRATCH:-}" ] && rm -rf "$SCRATCH"
  return 0
}

# Starts a window manager and waits until it manages the screen. The tests
# run under openbox; xfwm4 and mutter (in X11 mode) serve for trying a case
# by hand on the desktops people use.
# Each announces on the root window that it runs; openbox does so early in
# its start, and a window mapped before it has named the desktops is
# sometimes never managed, so for openbox the desktop names are waited for.
start_wm() {
  local wm=$1 ready=_NET_SUPPORTING_WM_CHECK
  command -v "$wm" >/dev/null || fail "$wm is not installed"
  case $wm in
  openbox)
    openbox --sm-disable >/dev/null 2>&1 &
    ready=_NET_DESKTOP_NAMES
    ;;
  xfwm4) xfwm4 --compositor=off --sm-client-disable >/dev/null 2>&1 & ;;
  mutter) dbus-run-session -- mutter --x11 --replace --sm-disable >/dev/null 2>&1 & ;;
  *) fail "unknown window manager $wm" ;;
  esac
  WM_PID=$!
  wait_until 20 bash -c "xprop -root $ready 2>/dev/null | grep -q -e ' = ' -e 'window id'" ||
    fail "$wm did not start"
}

# Waits until a visible window with this exact name exists; prints its id.
wait_for_window() {
  timeout "${2:-20}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1
}

# Waits until a command succeeds, checking every 50 ms, for at most $1 seconds.
wait_until() {
  local limit=$1
  shift
  local deadline=$((SECONDS + limit))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

counter_file() {
  printf '%s\r\n%s\r\n%s\r\n' "$1" "$2" "$3"
}
