# shellcheck shell=bash
# Wine for the tests: quiet, without Mono and Gecko, in a prefix of the
# test's own, with the locale the cases expect. Source this file.
#
#   use_wine PREFIX [DLL_OVERRIDES]
#       exports WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES (with the extra
#       overrides given) and WINELOADER, the 64-bit loader.
#   stop_wine
#       ends every program of the prefix and waits for its server to go.

use_wine() {
  export WINEPREFIX=$1
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml=${2:+;$2}"
  export WINELOADER=/usr/lib/wine/wine64
  [ -x "$WINELOADER" ] || WINELOADER=$(command -v wine64 || command -v wine)
  export LC_ALL=en_US.UTF-8
  unset WAYLAND_DISPLAY
}

stop_wine() {
  wineserver -k 2>/dev/null || true
  wineserver -w 2>/dev/null || true
}
