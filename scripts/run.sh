#!/usr/bin/env bash
# Installs what is missing, builds Tovrel and starts it in the current
# directory, where it keeps its counter file resetw.dat. Without a display it
# runs in a private X server, saves a screenshot beside the counter file and
# prints the counter file when the program has ended.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
workdir=$PWD

# Only what building and running need: the tests' tools come with
# scripts/test.sh.
"$here/scripts/install-deps.sh" --run
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build "$here/build" --target tovrel

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  cd "$workdir"
  "$here/build/tovrel" || true
else
  echo "No display: running Tovrel in Xvfb."
  cd "$workdir"
  "$here/scripts/screenshot.sh" "$here/build/tovrel" "$workdir/tovrel-screenshot.png"
  echo "Screenshot: $workdir/tovrel-screenshot.png"
fi
echo "Counter file $workdir/resetw.dat:"
if [ -f "$workdir/resetw.dat" ]; then
  tr -d '\r' <"$workdir/resetw.dat" | sed 's/^/  /'
else
  echo "  (none)"
fi
