# shellcheck shell=bash
# The helpers of every shell test: what a case prints, a private X server and a
# window manager on it, the program started and waited for, the keyboard test
# that the native and the Wine build share, and the counter file's bytes.
# Source it; tests/support/wine.sh adds what Wine needs.
#
# Every script takes its CASE first (where it has more than one), then the
# program under test, then what the case needs. It sets case_name and ends in
# one of three lines:
#   PASS: CASE[: what was seen]      pass
#   FAIL: CASE: what went wrong      fail (exit 1)
#   SKIP: CASE: why it cannot run    skip (exit 77, ctest's SKIP_RETURN_CODE)
# What a script may set for the helpers:
#   tovrel        the program under test; a .exe runs under Wine
#   tovrel_log    where its output goes (the test's own output when unset)
#   SCRATCH       a directory that goes when the test ends
#   failure_logs  files that fail prints, so that ctest's output shows them
#   date_format   the date the program writes, for the focus case

# The variables above are the sourcing script's to set.
# shellcheck disable=SC2154
. "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb.sh"

pass() {
  echo "PASS: ${case_name}${1:+: $*}"
}

fail() {
  echo "FAIL: ${case_name:+$case_name: }$*" >&2
  local log
  for log in ${failure_logs[@]+"${failure_logs[@]}"}; do
    echo "--- $log" >&2
    cat "$log" >&2 2>/dev/null || true
  done
  exit 1
}

skip() {
  echo "SKIP: ${case_name:+$case_name: }$*"
  exit 77
}

# A tool the machine may lack skips the case; one that the project's set-up
# installs fails it.
skip_unless_installed() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh installs it)"
  done
}

fail_unless_installed() {
  local tool
  for tool; do
    command -v "$tool" >/dev/null || fail "$tool is missing (scripts/install-deps.sh installs it)"
  done
}

# start_e2e [WIDTHxHEIGHTxDEPTH] [Xvfb option...] starts the server; on exit
# the program, Wine, the window manager, the server and SCRATCH go. A script
# with more to undo sets its own trap, which ends with stop_e2e.
start_e2e() {
  start_xvfb "$@" || fail "Xvfb did not start"
  trap stop_e2e EXIT
}

stop_e2e() {
  if [ -n "${APP_PID:-}" ]; then kill "$APP_PID" 2>/dev/null || true; fi
  APP_PID=
  if declare -F stop_wine >/dev/null && [ -n "${WINEPREFIX:-}" ]; then stop_wine; fi
  if [ -n "${WM_PID:-}" ]; then kill "$WM_PID" 2>/dev/null || true; fi
  if [ -n "${DBUS_SESSION_BUS_PID:-}" ]; then kill "$DBUS_SESSION_BUS_PID" 2>/dev/null || true; fi
  stop_xvfb
  if [ -n "${SCRATCH:-}" ]; then rm -rf "$SCRATCH"; fi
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
  mutter | kwin_x11 | marco | metacity)
    export XDG_RUNTIME_DIR=$SCRATCH/.runtime
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    eval "$(dbus-launch --sh-syntax)" || fail "no session bus"
    ;;
  esac
  case $wm in
  openbox) ready=_NET_DESKTOP_NAMES ;;
  xfwm4 | mutter | kwin_x11 | marco | metacity | icewm | fluxbox) ;;
  *) fail "unknown window manager $wm" ;;
  esac
  # What it prints, for a start that fails; the file goes once it runs.
  local attempt log
  log=$(mktemp "${TMPDIR:-/tmp}/tovrel-wm.XXXXXX")
  for attempt in 1 2 3; do
    launch_wm "$wm" >>"$log" 2>&1 &
    WM_PID=$!
    if wait_until 30 wm_ready_or_gone "$ready" && wm_ready "$ready"; then
      rm -f "$log"
      return 0
    fi
    # A window manager that ends at its start gets another go; one that
    # runs and never gets ready fails the test, with what it said.
    kill -0 "$WM_PID" 2>/dev/null && break
    echo "$wm ended at its start (attempt $attempt)" >>"$log"
  done
  local said
  said=$(tail -n 5 "$log" | tr '\n' ' ')
  rm -f "$log"
  fail "$wm did not start: $said"
}

# Runs the window manager in the foreground, so that its pid is the one
# start_wm waits on.
launch_wm() {
  case $1 in
  openbox) exec openbox --sm-disable ;;
  xfwm4) exec xfwm4 --compositor=off --sm-client-disable ;;
  mutter) exec mutter --x11 --replace --sm-disable ;;
  kwin_x11) KWIN_COMPOSE=N QT_QPA_PLATFORM=xcb exec kwin_x11 --replace ;;
  # marco stops at start without the MATE mouse settings' schema
  # (mate-settings-daemon-common).
  marco | metacity) exec "$1" --replace --sm-disable ;;
  icewm) exec icewm ;;
  fluxbox) exec fluxbox ;;
  esac
}

# True once the root window has the property, or once the window manager
# is gone.
wm_ready_or_gone() {
  wm_ready "$1" || ! kill -0 "$WM_PID" 2>/dev/null
}

wm_ready() {
  xprop -root "$1" 2>/dev/null | grep -q -e ' = ' -e 'window id'
}

# Starts the program under test in the background; sets APP_PID.
start_tovrel() {
  local runner=()
  case $tovrel in
  *.exe) runner=("$WINELOADER") ;;
  esac
  started_at=$(date +%s%N)
  if [ -n "${tovrel_log:-}" ]; then
    "${runner[@]}" "$tovrel" </dev/null >"$tovrel_log" 2>&1 &
  else
    "${runner[@]}" "$tovrel" </dev/null &
  fi
  APP_PID=$!
}

running() {
  kill -0 "$APP_PID" 2>/dev/null
}

# Waits at most $1 seconds (20 unless given) for the program to end; sets
# exit_code and elapsed_ms. Fails to return when it still runs.
wait_for_exit() {
  local limit=${1:-20}
  wait_until "$limit" bash -c "! kill -0 $APP_PID 2>/dev/null" || return 1
  exit_code=0
  wait "$APP_PID" || exit_code=$?
  # shellcheck disable=SC2034 # for the scripts that check how long a run took
  if [ -n "${started_at:-}" ]; then elapsed_ms=$((($(date +%s%N) - started_at) / 1000000)); fi
  APP_PID=
}

# Waits as wait_for_exit does, and checks that the program ended well.
expect_exit() {
  wait_for_exit "${1:-20}" || fail "the program did not end within ${1:-20}s"
  [ "$exit_code" = 0 ] || fail "exit code $exit_code"
}

# The window stays open past the close timer's two seconds: the program,
# whose window is already up, has not ended 3 seconds (or $2) from now. Waits
# for the exit until then, so a program that ends fails the case at once.
expect_held_open() {
  if wait_for_exit "${2:-3}"; then fail "$1 (it ended with exit code $exit_code)"; fi
}

# Waits until a visible window with this exact name exists, for at most $2
# seconds (20 unless given); prints its id.
wait_for_window() {
  local id
  id=$(timeout "${2:-20}" xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
  [ -n "$id" ] && echo "$id"
}

# Waits until a command succeeds, checking every 50 ms, for at most $1 whole
# seconds. The clock is read in microseconds: SECONDS counts whole seconds
# from an unknown fraction, and would cut a limit short by up to one.
wait_until() {
  local limit=$1
  shift
  local deadline=$(($(now_us) + limit * 1000000))
  until "$@"; do
    [ "$(now_us)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# The time in microseconds, whatever decimal point the locale has.
now_us() {
  echo "${EPOCHREALTIME//[!0-9]/}"
}

# A click with the left button at X Y of $window's client area.
click() {
  xdotool mousemove --window "$window" "$1" "$2" click 1
}

# The colour that the screen shows at X Y, as RRGGBB.
screen_pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- | grep -o '#[0-9A-Fa-f]\{6\}' | head -n 1 | tr -d '#' | tr a-f A-F
}

# The colour of the point X Y of a window's client area, as RRGGBB.
window_pixel() {
  # shellcheck disable=SC2034 # the eval below sets all six; local keeps them here
  local WIDTH=0 HEIGHT=0 X=0 Y=0 SCREEN=0 WINDOW=0
  eval "$(xdotool getwindowgeometry --shell "$1")"
  screen_pixel $((X + $2)) $((Y + $3))
}

# The date in FORMAT, today or on DAY ("yesterday").
short_date() {
  date ${2:+-d "$2"} "+$1"
}

# The counter file's bytes for three lines.
counter_file() {
  printf '%s\r\n%s\r\n%s\r\n' "$1" "$2" "$3"
}

# FILE LOADINGS DATE DAYS [OTHER_DATE]: the counter file holds these lines,
# with DATE or, for a run across midnight, OTHER_DATE.
holds() {
  counter_file "$2" "$3" "$4" | cmp -s - "$1" ||
    { [ -n "${5:-}" ] && counter_file "$2" "$5" "$4" | cmp -s - "$1"; }
}

expect_holds() {
  holds "$@" || fail "$1 holds $(od -c "$1" 2>&1 | head -3), expected $2/$3/$4"
}

# The keyboard stays where the user types. A key log window has it when the
# program starts with the counter file at LOADINGS, today and DAYS; it keeps
# it when the program's window shows and through two clicks on the switch at
# X Y (red keeps the window open, green lets it end); it logs every key typed
# meanwhile; the program counts one loading more. Each script says how to
# find its main window (main_window) and, with date_format, its dates.
#   focus_case LOADINGS DAYS SWITCH_X SWITCH_Y EXIT_SECONDS KEY_LOG_FILE
focus_case() {
  local loadings=$1 days=$2 x=$3 y=$4 limit=$5 key_log_file=$6
  local xev_pid key_log typed="kept where typed" presses started_on
  xev -name KeyLog -geometry 200x100+10+10 >"$key_log_file" 2>&1 &
  xev_pid=$!
  key_log=$(wait_for_window KeyLog) || fail "no key log window"
  started_on=$(date "+$date_format")
  start_while_focused "$key_log" "$loadings" "$started_on" "$days"
  xdotool type --delay 10 "$typed"
  # Clicks work without the keyboard.
  click "$x" "$y"
  click "$x" "$y"
  expect_exit "$limit"
  expect_focus_kept
  kill "$xev_pid" 2>/dev/null || true
  presses=$(grep -c 'KeyPress event' "$key_log_file" || true)
  [ "$presses" = "${#typed}" ] || fail "the key log saw $presses of ${#typed} key presses"
  expect_holds resetw.dat $((loadings + 1)) "$started_on" "$days" "$(date "+$date_format")"
}

# Gives the window FOCUSED the keyboard, writes the counter file with
# LOADINGS DATE DAYS, starts the program and checks that FOCUSED keeps the
# keyboard when the window shows; sets focused and window.
start_while_focused() {
  focused=$1
  [ -n "$focused" ] || fail "no window to type in"
  xdotool windowactivate --sync "$focused"
  counter_file "$2" "$3" "$4" >resetw.dat
  start_tovrel
  window=$(main_window) || fail "no window"
  [ "$(xdotool getwindowfocus)" = "$focused" ] || fail "the window took the keyboard when it showed"
}

expect_focus_kept() {
  [ "$(xdotool getwindowfocus)" = "$focused" ] || fail "a click took the keyboard"
}
