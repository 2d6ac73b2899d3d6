# Shared by the end-to-end tests of the real program: a private X server,
# small waits and the counter file's bytes. Source it; it starts the server
# with start_e2e and stops it, the program and the scratch directory on exit.

. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

start_e2e() {
  start_xvfb "$@" || exit 1
  trap stop_e2e EXIT
}

stop_e2e() {
  [ -n "${APP_PID:-}" ] && kill "$APP_PID" 2>/dev/null
  stop_xvfb
  [ -n "${SCRATCH:-}" ] && rm -rf "$SCRATCH"
  return 0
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
