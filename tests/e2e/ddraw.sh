#!/usr/bin/env bash
# The DirectDraw wrapper layer on the screen, driven by keys: a full-screen flip shows the back
# buffer and leaves the old front as the next back (at the desktop's depth and at 16 bits); keyed
# blits leave the keyed pixels as they were; a windowed blit aimed beyond the client area lands
# only in its visible part.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
PROBE=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"

desktop=$(xrandr | awk '/\*/{print $1; exit}')
read -r width height <<<"${desktop/x/ }"

# Full screen: bits per pixel, then the back buffer's first pixel as red and as green.
for flip in "32 00FF0000 0000FF00" "16 0000F800 000007E0"; do
  read -r bpp red green <<<"$flip"
  "$PROBE" flip "$bpp" >"$WORK/out" 2>&1 &
  pid=$!
  wait_for_line "$WORK/out" '^ready$'
  # Each step: the key, then what the screen shows and what the back buffer holds after the flip.
  step=0
  # What the first front held before anything was drawn is the host's business: any value.
  for want in "FF0000 [0-9A-F]{8}" "00FF00 $red" "FF0000 $green"; do
    read -r shown back <<<"$want"
    step=$((step + 1))
    xdotool key space
    wait_for_line "$WORK/out" "^flip $step$"
    expect_pixel 10 10 "$shown"
    expect_pixel $((width - 10)) $((height - 10)) "$shown"
    wait_for_line "$WORK/out" "^back $back$" 2
    [[ "$(grep -c '^back ' "$WORK/out")" == "$step" ]] || fail "$bpp bits, flip $step: $(tail -n 1 "$WORK/out")"
  done
  xdotool key Escape
  expect_exit "$pid" 0
  pid=""
  [[ "$(xrandr | awk '/\*/{print $1; exit}')" == "$desktop" ]] || fail "the desktop's mode did not come back"
done

# Windowed: client area 240 x 160 at 100,100; a white window covers it from 280,220.
"$PROBE" blit >"$WORK/out" 2>&1 &
pid=$!
wait_for_line "$WORK/out" '^ready$'
window_id Blit >/dev/null
expect_pixel 150 150 FFFFFF
# What lies outside the client area: desktop, frame and caption, untouched by the blits.
outside="95 95 99 99 340 260 200 85 100 90 360 150"
before=()
set -- $outside
while (($#)); do before+=("$(pixel "$1" "$2")"); shift 2; done
xdotool key b
wait_for_line "$WORK/out" '^blitted$'
# X Y colour: the back's blue from the client's first pixel, the cover left white, each sprite's
# red square with its keyed border showing what lay under it.
while read -r x y colour; do
  expect_pixel "$x" "$y" "$colour"
done <<'TABLE'
100 100 0000FF
339 219 0000FF
279 259 0000FF
300 240 FFFFFF
339 259 FFFFFF
140 140 FF0000
159 159 FF0000
129 129 0000FF
165 135 0000FF
230 140 FF0000
249 159 FF0000
225 135 0000FF
255 165 0000FF
TABLE
set -- $outside
i=0
while (($#)); do
  [[ "$(pixel "$1" "$2")" == "${before[$i]}" ]] || fail "pixel $1,$2 outside the client area changed"
  i=$((i + 1))
  shift 2
done
xdotool key Escape
expect_exit "$pid" 0
echo "DirectDraw on the screen: flips, keyed blits and clipped blits as expected"
