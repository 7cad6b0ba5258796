#!/usr/bin/env bash
# Each of the four tests, windowed at 320 x 240 and full screen at 640 x 480 x 32, driven from the
# dialog with the mouse and keyboard: the window appears, frames count up, the picture is right, a
# key closes it and the desktop's mode comes back. With DOCS_DIR set, a screenshot of each is kept.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"

start_mode_helper 320x240 640x480 800x600
desktop=$(xrandr | awk '/\*/{print $1; exit}')

"$VORBEL" >"$WORK/out" 2>&1 &
pid=$!
dialog=$(window_id Vorbel)
dialog_units "$dialog"
click_du() { xdotool mousemove "$(ux "$1")" "$(uy "$2")" click 1; sleep 0.2; }

names=(gdi-text gdi-drawing sprite pixel-access)
radios=(69 81 93 105)  # the vertical centre, in dialog units, of each test's radio button

# Checks what a test shows in the screen rectangle X Y W H (the client area or the whole screen).
check_picture() {
  local test=$1 x=$2 y=$3 w=$4 h=$5
  local cx=$(( x + w / 2 )) cy=$(( y + h / 2 ))
  case $test in
    0|1) [[ $("$XPROBE" count FFFFFF "$x" "$y" "$w" "$h") -gt $(( w * h / 2 )) ]] || fail "${names[$test]}: not white"
         [[ $("$XPROBE" count 000000 $(( cx - 60 )) $(( cy - 10 )) 120 20) -gt 20 ]] || fail "${names[$test]}: no black text at the centre" ;;
    2)   [[ $("$XPROBE" count FF0000 "$x" "$y" "$w" "$h") -gt 5000 ]] || fail "sprite: no red disc" ;;
    3)   [[ $("$XPROBE" count FFFFFF "$x" "$y" "$w" 40) -lt 100 ]] || fail "pixel access: no coloured rows" ;;
  esac
}

# Two pictures of the frame line, taken apart, differ: the frames count up.
check_counting() {
  local x=$1 y=$2 a b
  a=$("$XPROBE" count - $(( x - 80 )) $(( y - 10 )) 160 20)
  for _ in $(seq 20); do
    sleep 0.1
    b=$("$XPROBE" count - $(( x - 80 )) $(( y - 10 )) 160 20)
    [[ "$a" != "$b" ]] && return 0
  done
  fail "the frame line does not change"
}

for test in 0 1 2 3; do
  # Windowed, 320 x 240: the first entry of the list.
  click_du 20 25
  click_du 20 "${radios[$test]}"
  xdotool key Return
  id=$(window_id "DirectDraw Window")
  [[ "$(geometry "$id")" == "50 50 320 240" || "$(xwininfo -id "$id" | awk '/Absolute upper-left X/{print $NF}')" == "47" ]] \
    || fail "window at $(geometry "$id")"
  sleep 0.5
  check_picture "$test" 50 50 320 240
  check_counting 210 170
  if [[ -n "${DOCS_DIR:-}" ]]; then
    import -window root -crop 326x264+47+29 +repage "$DOCS_DIR/${names[$test]}.png"
  fi
  xdotool key q
  for _ in $(seq 30); do xwininfo -id "$id" >/dev/null 2>&1 || break; sleep 0.1; done
  xwininfo -id "$id" >/dev/null 2>&1 && fail "${names[$test]}: the window did not close"

  # Full screen at 640 x 480 x 32: the eighth entry of the sorted list.
  click_du 20 37
  click_du 120 26
  xdotool key Down Down Down Down Down Down Down Return
  sleep 0.2
  xdotool key Return
  id=$(window_id "DirectDraw Window")
  for _ in $(seq 30); do [[ $(xrandr | awk '/\*/{print $1; exit}') == 640x480 ]] && break; sleep 0.1; done
  [[ $(xrandr | awk '/\*/{print $1; exit}') == 640x480 ]] || fail "${names[$test]}: the mode did not change"
  sleep 0.5
  check_picture "$test" 0 0 640 480
  check_counting 320 240
  xdotool key q
  for _ in $(seq 30); do [[ $(xrandr | awk '/\*/{print $1; exit}') == "$desktop" ]] && break; sleep 0.1; done
  [[ $(xrandr | awk '/\*/{print $1; exit}') == "$desktop" ]] || fail "${names[$test]}: the desktop's mode did not come back"
  for _ in $(seq 30); do xwininfo -id "$id" >/dev/null 2>&1 || break; sleep 0.1; done
  xwininfo -id "$id" >/dev/null 2>&1 && fail "${names[$test]}: the full-screen window did not close"
  echo "${names[$test]}: windowed and full screen as expected"
done

xdotool key Escape
expect_exit $pid 0
pid=""
