#!/usr/bin/env bash
# Vorbel starts with its dialog; Full Screen lists every mode the display offers; the system menu
# opens the about box, which Enter closes; Escape ends the program with status 0.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"

start_mode_helper 320x240 640x480 800x600

"$VORBEL" >"$WORK/out" 2>&1 &
pid=$!
dialog=$(window_id Vorbel)
read -r x y w h <<<"$(geometry "$dialog")"
[[ "$x $y" == "0 0" ]] || fail "dialog at $x,$y"
expect_pixel 100 10 000080  # the active caption

dialog_units "$dialog"
list_height() {
  for _ in $(seq 30); do
    local id
    id=$(xwininfo -root -children | awk '/^ +0x/ && /has no name/{print $1}' | head -n 1)
    if [[ -n "$id" ]]; then geometry "$id" | awk '{print $4}'; return; fi
    sleep 0.1
  done
  fail "the drop-down list did not open"
}

# The windowed list: four sizes on a 1024-pixel screen.
xdotool mousemove "$(ux 120)" "$(uy 26)" click 1
windowed=$(list_height)
xdotool key Escape
sleep 0.2

# Full Screen: every mode of the display, many more rows (the list scrolls).
xdotool mousemove "$(ux 20)" "$(uy 37)" click 1
sleep 0.2
xdotool mousemove "$(ux 120)" "$(uy 26)" click 1
full=$(list_height)
(( full > windowed )) || fail "full-screen list ($full px) no higher than the windowed one ($windowed px)"
xdotool key Escape
sleep 0.2

# The system menu, its About entry, and Enter to close the about box.
xdotool key alt+space
sleep 0.3
xdotool key Up Return  # from Move round to the About entry
about=$(window_id "About Vorbel")
[[ -n "$about" ]] || fail "no about box"
xdotool key Return
for _ in $(seq 30); do xwininfo -id "$about" >/dev/null 2>&1 || break; sleep 0.1; done
xwininfo -id "$about" >/dev/null 2>&1 && fail "the about box is still open"

xdotool key Escape
expect_exit $pid 0
pid=""
echo "dialog: start, full-screen list, about box and exit as expected"
