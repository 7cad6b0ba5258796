#!/usr/bin/env bash
# The dialog follows the desktop's font resolution (Xft.dpi, in every form the resource manager
# matches) and scales whole: at 96, 120, 144 and 192 DPI its frame, caption, radio circles,
# drop-down button and close box have their sizes at chosen pixels. The test window's frames are
# the same at every resolution.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
trap 'xrdb -remove 2>/dev/null || true; cleanup' EXIT
# The server forgets its resources when its last client goes: a helper stays connected meanwhile.
start_mode_helper 640x480

start_at() {
  echo "$1" | xrdb -nocpp -load
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  id=$(window_id Vorbel)
  sleep 0.3
  read -r x y w h <<<"$(geometry "$id")"
}
stop() {
  xdotool key Escape
  expect_exit $pid 0
  pid=""
}

# The extent of what is not COLOUR along a line of pixels from X Y (W x H, one of them 1), from
# the first such pixel to the last before a gap of four: "FIRST LENGTH", offsets along the line.
span() {
  local colour=$1
  shift
  "$XPROBE" pixels "$@" | tr ' ' '\n' | awk -v c="$colour" '
    $1 != c { if (first < 0) first = NR - 1; last = NR - 1; gap = 0; next }
    first >= 0 && ++gap >= 4 { exit }
    BEGIN { first = -1 }
    END { print first, (first < 0 ? 0 : last - first + 1) }'
}

face=C0C0C0 navy=000080
# dpi, line, caption, radio circle, drop-down button, close box width and height
cases=("96 1 18 12 16 16 14" "120 1 23 15 20 20 18" "144 2 27 18 24 24 21" "192 2 36 24 32 32 28")
for c in "${cases[@]}"; do
  read -r dpi line caption circle button closew closeh <<<"$c"
  start_at "Xft.dpi: $dpi"
  at="at $dpi DPI"
  f=$(( 3 * line ))
  # Dialog units from the client area: 180 x 130 units (180 x bx / 4 is whole).
  bx=$(( (w - 2 * f) / 45 ))
  by=$(( ((h - 2 * f - caption) * 8 + 65) / 130 ))
  (( (w - 2 * f) % 45 == 0 )) || fail "$at: the dialog is $w wide: not a $f-pixel frame round 180 units"
  ux() { echo $(( x + f + ($1 * bx + 2) / 4 )); }
  uy() { echo $(( y + f + caption + ($1 * by + 4) / 8 )); }

  # The radio button "Window" (16, 20, 10 high): its circle across its middle row.
  read -r first length <<<"$(span $face "$(( $(ux 16) - 4 ))" "$(uy 25)" $(( circle + 16 )) 1)"
  [[ "$first $length" == "4 $circle" ]] || fail "$at: the radio circle is $length wide at offset $first, not $circle"

  # The drop-down button, on a row below its top rings: from its inner left ring (light) to its
  # outer right ring (dark), and its outer left ring.
  row=$(( $(uy 20) + 5 * line ))
  read -r lit dark <<<"$("$XPROBE" pixels "$(ux 122)" "$row" $(( $(ux 164) - $(ux 122) )) 1 | tr ' ' '\n' |
    awk '$1 == "DFDFDF" && !l { l = NR } $1 == "000000" { d = NR } END { print l, d }')"
  (( dark - lit + 1 + line == button )) || fail "$at: the drop-down button is $(( dark - lit + 1 + line )) wide, not $button"

  # The close box, at the caption's right end: across its middle row and down its middle column.
  read -r first length <<<"$(span $navy "$(( x + w - f - 60 ))" "$(( y + f + caption / 2 ))" 60 1)"
  (( length == closew )) || fail "$at: the close box is $length wide, not $closew"
  read -r first length <<<"$(span $navy "$(( x + w - f - 60 + first + closew / 2 ))" "$(( y + f ))" 1 "$caption")"
  (( length == closeh )) || fail "$at: the close box is $length high, not $closeh"
  echo "dpi: at $dpi DPI the dialog is $w x $h, radio circle $circle, drop-down button $button, close box $closew x $closeh"
  [[ $dpi == 96 ]] && size96="$w $h"
  [[ $dpi == 192 ]] && size192="$w $h"

  # A windowed GDI Text run: the rate line's height, which must not change with the resolution.
  if [[ $dpi == 96 || $dpi == 192 ]]; then
    xdotool key Return
    window_id "DirectDraw Window" >/dev/null
    sleep 0.5
    # The client area is at 50, 50, 320 x 240 at every resolution.
    line_height=$("$XPROBE" pixels 50 50 320 240 | awk '/000000/ { if (!top) top = NR; bottom = NR } END { print bottom - top + 1 }')
    [[ $dpi == 96 ]] && height96=$line_height
    [[ $dpi == 192 ]] && { (( line_height == height96 )) || fail "the rate line is $line_height high at 192 DPI, $height96 at 96"; }
    xdotool key q
  fi
  stop
done
echo "dpi: the rate line is $height96 pixels high at 96 and 192 DPI"

# The resource as the resource manager matches it: "*dpi" and "Xft*dpi" count as Xft.dpi does.
for form in "*dpi: 192" "Xft*dpi: 192"; do
  start_at "$form"
  [[ "$w $h" == "$size192" ]] || fail "with '$form' the dialog is $w x $h, not $size192 as with Xft.dpi: 192"
  stop
done
start_at "Xft.dpi: nonsense"
[[ "$w $h" == "$size96" ]] || fail "with a nonsense Xft.dpi the dialog is $w x $h, not $size96"
stop
echo "dpi: '*dpi' and 'Xft*dpi' are read as Xft.dpi; a nonsense value is 96"
