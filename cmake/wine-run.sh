#!/usr/bin/env bash
# Runs Windows programs under Wine for CTest, quietly, without Mono and
# Gecko, in one prefix per build directory that is made once and reused.
#   wine-run.sh PROGRAM [ARGUMENTS...]   runs a program (CTest's emulator)
#   wine-run.sh --prepare BUILD_DIR      makes the prefix and starts Wine
# Starting Wine's services takes seconds, so the server is kept running for a
# while after each program; the test programs then start in a fraction of one,
# well within GoogleTest's time limit for listing their cases.
set -euo pipefail

readonly linger_seconds=30

wine_loader=/usr/lib/wine/wine64
[ -x "$wine_loader" ] || wine_loader=$(command -v wine64 || command -v wine)

build_dir_of() {
  local dir
  dir=$(cd "$(dirname "$1")" && pwd)
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" != / ] || dir=$(cd "$(dirname "$1")" && pwd)
  echo "$dir"
}

use_prefix() {
  export WINEPREFIX=${TOVREL_WINEPREFIX:-$1/wine-prefix}
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
  export WINELOADER=$wine_loader
  # The test programs are console programs and need no display.
  unset DISPLAY WAYLAND_DISPLAY
}

prepare() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  (
    flock 9
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      "$wine_loader" wineboot -i </dev/null >/dev/null 2>&1 9>&- || true
      wineserver -w 9>&-
    fi
    # Does nothing when a server runs already. The lock stays here: a server
    # that inherited it would hold it for as long as it runs.
    wineserver "-p$linger_seconds" </dev/null >/dev/null 2>&1 9>&- || true
  ) 9>"$WINEPREFIX.lock"
}

if [ "${1:-}" = --prepare ]; then
  use_prefix "$2"
  prepare
  # Starts Wine's services now rather than in the first test's time.
  "$wine_loader" cmd /c exit </dev/null >/dev/null 2>&1 || true
  exit 0
fi

program=$1
shift
use_prefix "$(build_dir_of "$program")"
prepare
exec "$wine_loader" "$program" "$@"
