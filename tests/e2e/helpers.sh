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
  [ -n "${DBUS_SESSION_BUS_PID:-}" ] && kill "$DBUS_SESSION_BUS_PID" 2>/dev/null
  stop_xvfb
  [ -n "${SCRATCH:-}" ] && rm -rf "$SCRATCH"
  return 0
}

# Starts a window manager and waits until it manages the screen: openbox,
# mutter (GNOME's, in X11 mode) and kwin_x11 (KDE's) run the tests; xfwm4
# serves for trying a case by hand.
# Each announces on the root window that it runs; openbox does so early in
# its start, and a window mapped before it has named the desktops is
# sometimes never managed, so for openbox the desktop names are waited for.
# mutter and kwin want a session bus and a runtime directory of their own;
# kwin without compositing, which Xvfb could only do in software.
start_wm() {
  local wm=$1 ready=_NET_SUPPORTING_WM_CHECK
  command -v "$wm" >/dev/null || fail "$wm is not installed"
  case $wm in
  mutter | kwin_x11)
    export XDG_RUNTIME_DIR=$SCRATCH/.runtime
    mkdir -m 700 -p "$XDG_RUNTIME_DIR"
    eval "$(dbus-launch --sh-syntax)" || fail "no session bus"
    ;;
  esac
  case $wm in
  openbox)
    openbox --sm-disable >/dev/null 2>&1 &
    ready=_NET_DESKTOP_NAMES
    ;;
  xfwm4) xfwm4 --compositor=off --sm-client-disable >/dev/null 2>&1 & ;;
  mutter) mutter --x11 --replace --sm-disable >/dev/null 2>&1 & ;;
  kwin_x11) KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb kwin_x11 --replace >/dev/null 2>&1 & ;;
  *) fail "unknown window manager $wm" ;;
  esac
  WM_PID=$!
  wait_until 30 bash -c "xprop -root $ready 2>/dev/null | grep -q -e ' = ' -e 'window id'" ||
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
