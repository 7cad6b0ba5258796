#!/usr/bin/env bash
# A window of the platform appears at its exact position, takes a click and a key, and shows them.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
XPROBE=$2
source "$(dirname "$0")/lib.sh"

"$1" >"$WORK/out" 2>&1 &
pid=$!
wait_for_line "$WORK/out" '^ready$'
id=$(window_id Spot)
[[ "$(geometry "$id")" == "100 80 200 100" ]] || fail "geometry $(geometry "$id")"
expect_pixel 150 120 FFFFFF
expect_pixel 99 79 000000

xdotool mousemove 150 130
xdotool click 1
wait_for_line "$WORK/out" '^click 50 50$'
expect_pixel 150 120 FF0000
expect_pixel 299 179 FF0000

xdotool key b
wait_for_line "$WORK/out" '^char 98$'
expect_pixel 150 120 0000FF

xdotool key Escape
expect_exit $pid 0
echo "platform window: position, click and key as expected"
