#!/usr/bin/env bash
# Keys typed with Alt held are system keys and system characters, as on the program's desktop:
# Alt+a, Alt+x, Alt+1 and Alt+Space leave a test window open and counting, windowed and full
# screen; Alt+Space opens the windowed one's system menu (full screen, where there is none, it does
# nothing); Alt+F4 closes the window, and full screen the mode comes back. The dialog's system menu
# still takes its mnemonic letter, typed with Alt held or not.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
start_mode_helper 320x240 640x480
desktop=$(current_mode)

"$VORBEL" >"$WORK/out" 2>&1 &
pid=$!
dialog=$(dialog_of "$pid")
sleep 0.3

tests_open() { xdotool search --all --pid "$pid" --name '^DirectDraw Window$' 2>/dev/null | wc -l; }
expect_tests() {
  for _ in $(seq 30); do [[ $(tests_open) == "$1" ]] && return 0; sleep 0.1; done
  fail "$2: $(tests_open) test windows open, not $1"
}

# Two pictures of the frame line around X Y, taken apart, differ: the frames count on.
counting() {
  local x=$1 y=$2 a b
  a=$("$XPROBE" count - $(( x - 80 )) $(( y - 10 )) 160 20)
  for _ in $(seq 20); do
    sleep 0.1
    b=$("$XPROBE" count - $(( x - 80 )) $(( y - 10 )) 160 20)
    [[ "$a" != "$b" ]] && return 0
  done
  fail "$3: the frame line does not change"
}

# A menu shows its lit entry in navy, which no frame of the GDI Text test has.
menu_shown() { (( $("$XPROBE" count 000080 "$@") > 100 )); }

# The Alt combinations in the test window that has the focus: X Y W H is its picture on the screen.
alt_keys() {
  local where=$1 x=$2 y=$3 w=$4 h=$5
  for k in alt+a alt+x alt+1 alt+space; do
    xdotool key "$k"
    sleep 0.3
    expect_tests 1 "$where, $k"
    if [[ $k == alt+space && $where == windowed ]]; then
      menu_shown "$x" "$y" "$w" "$h" || fail "windowed, alt+space: no system menu"
      xdotool key Escape
      sleep 0.3
      expect_tests 1 "windowed, Escape on the system menu"
    fi
    menu_shown "$x" "$y" "$w" "$h" && fail "$where, $k: a menu is open"
    counting $(( x + w / 2 )) $(( y + h / 2 )) "$where, after $k"
  done
  xdotool key alt+F4
  expect_tests 0 "$where, alt+F4"
  echo "altkeys: $where, Alt+a, Alt+x, Alt+1 and Alt+Space left the test window counting; Alt+F4 closed it"
}

# Windowed, 320 x 240 at 50, 50 (the dialog's first entry and test).
xdotool key Return
expect_tests 1 "windowed Start"
sleep 0.3
alt_keys windowed 50 50 320 240

# Full screen, 640 x 480 x 32 (the eighth entry).
choose_fullscreen "$dialog" 7
xdotool key Return
expect_mode 640x480 "full-screen Start" 10
expect_tests 1 "full-screen Start"
sleep 0.3
alt_keys "full screen" 0 0 640 480
expect_mode "$desktop" "full screen, after Alt+F4"

# The dialog's mnemonics: its system menu's About entry by its letter, with Alt still held or not.
for k in alt+a a; do
  xdotool key alt+space
  sleep 0.3
  xdotool key "$k"
  about=$(window_id "About Vorbel")
  xdotool key Return
  for _ in $(seq 30); do xwininfo -id "$about" >/dev/null 2>&1 || break; sleep 0.1; done
  xwininfo -id "$about" >/dev/null 2>&1 && fail "the about box opened by $k is still open"
done
echo "altkeys: Alt+Space then Alt+a or a opens the about box from the dialog's system menu"

xdotool key Escape
expect_exit "$pid" 0
pid=""
