#!/usr/bin/env bash
# Runs Tovrel in a private X server, in the current directory, and saves a
# picture of its window once the counts show; then lets it end by itself.
#   scripts/screenshot.sh PATH_TO_TOVREL OUTPUT.png
# With TOVREL_XFT_DPI set (say 192), the server's X resources say Xft.dpi is
# that, as a desktop does that wants larger windows.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/tests/e2e/helpers.sh"
tovrel=$(realpath "$1")
out=$2

if [ -n "${TOVREL_XFT_DPI:-}" ]; then
  # The resources must outlive xrdb's connection.
  start_e2e 1024x768x24 -noreset
  echo "Xft.dpi: $TOVREL_XFT_DPI" | xrdb -nocpp -merge || fail "xrdb could not set Xft.dpi"
else
  start_e2e
fi
"$tovrel" &
APP_PID=$!
window=$(wait_for_window Tovrel) || fail "no window appeared"
[ -n "$window" ] || fail "no window appeared"
sleep 0.3  # let the first frame reach the screen
import -window "$window" "$out" 2>/dev/null || xwd -silent -id "$window" | convert xwd:- "$out"
exit_code=0
wait "$APP_PID" || exit_code=$?
echo "Tovrel ended with exit code $exit_code."
APP_PID=
