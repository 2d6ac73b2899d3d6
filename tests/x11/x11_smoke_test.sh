#!/usr/bin/env bash
# Runs the smoke demo in a private Xvfb: the window opens mapped at its client
# size, centred on the screen, borderless and named by the title, it
# answers a compositing window manager's frame requests, and injected clicks
# reach the right control with the right button and coordinates.
#   x11_smoke_test.sh PATH_TO_X11_SMOKE_DEMO PATH_TO_X11_SYNC_PEER
set -euo pipefail
. "$(dirname "$0")/../e2e/helpers.sh"

case_name=smoke
demo=$1
sync_peer=$2
readonly screen_width=1024 screen_height=768
readonly client_size=121
readonly title="X11 Smoke"
readonly wait_seconds=20
# The demo closes itself after this long, so a lost click cannot hang the test.
readonly demo_lifetime_ms=20000

skip_unless_installed Xvfb xdotool xwininfo xprop

SCRATCH=$(mktemp -d)
failure_logs=("$SCRATCH/out" "$SCRATCH/err" "$SCRATCH/xvfb.log")
XVFB_LOG=$SCRATCH/xvfb.log start_e2e "${screen_width}x${screen_height}x24"

"$demo" "$demo_lifetime_ms" >"$SCRATCH/out" 2>"$SCRATCH/err" &
APP_PID=$!

# Only a mapped window is visible, so this returns once the window is up.
window=$(wait_for_window "$title" "$wait_seconds") || fail "no window named '$title' appeared"

info=$(xwininfo -id "$window")
field() { awk -F: -v name="$1" '$1 ~ name { gsub(/ /, "", $2); print $2 }' <<<"$info"; }
[ "$(field 'Width')" = "$client_size" ] || fail "width $(field 'Width'), expected $client_size"
[ "$(field 'Height')" = "$client_size" ] || fail "height $(field 'Height'), expected $client_size"
left=$(field 'Absolute upper-left X')
top=$(field 'Absolute upper-left Y')
[ "$left" = $(((screen_width - client_size) / 2)) ] || fail "left edge at $left, not centred"
[ "$top" = $(((screen_height - client_size) / 2)) ] || fail "top edge at $top, not centred"

props=$(xprop -id "$window")
for expected in \
  'WM_CLASS(STRING) = "x11 smoke", "X11 Smoke"' \
  '_NET_WM_NAME(UTF8_STRING) = "X11 Smoke"' \
  '_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0' \
  'WM_PROTOCOLS(ATOM): protocols  WM_DELETE_WINDOW' \
  '_NET_WM_ICON(CARDINAL) = 	Icon (32 x 32):'; do
  grep -qF "$expected" <<<"$props" || fail "property missing: $expected"
done

# A compositing window manager that asks for a frame gets its answer.
"$sync_peer" "$window" || fail "the window did not answer a frame request"

# Each click as "button x y" in client coordinates. The label (11,80 to
# 111,93) reports and stays; a wheel step is no press; the picture (20,20 to
# 60,60) reports and ends the demo.
clicks=("3 15 85" "4 15 85" "1 30 25")
for click in "${clicks[@]}"; do
  read -r button x y <<<"$click"
  xdotool mousemove --window "$window" "$x" "$y" click "$button"
done

# The demo ends by itself on the picture's press, or after its lifetime.
status=0
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" = 0 ] || fail "the demo ended with exit code $status"

expected_output=$'label down right 4,5\npicture down left 10,5'
[ "$(cat "$SCRATCH/out")" = "$expected_output" ] ||
  fail "the clicks did not arrive as expected; wanted:"$'\n'"$expected_output"
pass "window $window mapped at $left,$top, ${client_size}x${client_size}; clicks arrived"
