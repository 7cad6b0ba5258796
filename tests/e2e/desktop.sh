#!/usr/bin/env bash
# Vorbel shares the keyboard and the screen with the desktop as a person expects. On a desktop with
# no window manager (focus given by another program, or by clicks, which the program itself turns
# into focus there), and under openbox with focus by click and following the pointer: keys go to the
# window the desktop focused (typed at once after the change), the captions show which is active, a
# focus lost to another program deactivates, Alt+F4 closes only the window it is typed in. Without
# a window manager also: a key typed just after a full-screen run reaches the window focused then;
# Escape that dismisses a test window's system menu leaves the window open; the menu leaves the
# focus where it was; Move from that menu; a caption drag ends exactly where the button is
# released. (8-bit desktops: depths.sh.)
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
parts=" ${3:-none bare click pointer late menu} "  # a developer can run some of them
source "$(dirname "$0")/lib.sh"

wm=""
other=""
stop_wm() {
  [[ -n "$wm" ]] || return 0
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=""
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
}
trap 'stop_wm; kill ${other:-} 2>/dev/null || true; cleanup' EXIT

# openbox with its focus by click or following the pointer, and no key bindings of its own, so that
# the keys a person types reach the programs.
start_wm() {
  command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh --tests installs it)"
  local follow=no
  [[ $1 == pointer ]] && follow=yes
  cat >"$WORK/rc.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>$follow</followMouse><focusLast>yes</focusLast>
    <underMouse>no</underMouse><focusDelay>0</focusDelay><raiseOnFocus>no</raiseOnFocus></focus>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
  <mouse><dragThreshold>1</dragThreshold><doubleClickTime>500</doubleClickTime>
    <screenEdgeWarpTime>0</screenEdgeWarpTime>
    <context name="Client"><mousebind button="Left" action="Press">
      <action name="Focus"/><action name="Raise"/></mousebind></context>
  </mouse>
</openbox_config>
EOF
  openbox --sm-disable --config-file "$WORK/rc.xml" >"$WORK/wm.log" 2>&1 &
  wm=$!
  for _ in $(seq 50); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
    sleep 0.1
  done
  fail "openbox did not start: $(cat "$WORK/wm.log")"
}

start_vorbel() {
  for _ in $(seq 50); do xdotool search --name '^Vorbel$' >/dev/null 2>&1 || break; sleep 0.1; done
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  dialog=$(window_id Vorbel)
  sleep 0.3
}

tests_open() { xdotool search --name '^DirectDraw Window$' 2>/dev/null | wc -l; }
newest_test() { xdotool search --name '^DirectDraw Window$' | sort -n | tail -n 1; }
expect_tests() {
  for _ in $(seq 30); do [[ $(tests_open) == "$1" ]] && return 0; sleep 0.1; done
  fail "$2: $(tests_open) test windows open, not $1"
}

# Waits for the window manager to have given the focus to window ID.
wm_focused() {
  for _ in $(seq 50); do [[ $(xdotool getwindowfocus 2>/dev/null) == "$1" ]] && return 0; sleep 0.05; done
  fail "the window manager did not focus window $1"
}

# Gives the desktop's focus to the dialog, the newest test window or the other program's window,
# as a person does on each desktop, and types KEYS at once.
focus() {
  local desktop=$1 target=$2 id x y
  shift 2
  case $target in
    dialog) id=$dialog x=20 y=10 ;;  # the dialog's caption, left of the test windows
    test) id=$(newest_test) x=200 y=200 ;;
    other) id=$(xdotool search --name '^Other program$' | head -n 1) x=800 y=600 ;;
  esac
  local keys=(sleep 0)
  (( $# )) && keys=(key "$@")
  case $desktop in
    none) xdotool windowfocus "$id" "${keys[@]}" ;;
    # The program's own click-to-focus; a click gives no focus to another program, which takes it.
    bare)
      if [[ $target == other ]]; then xdotool windowfocus "$id" "${keys[@]}"
      else xdotool mousemove "$x" "$y" click 1 "${keys[@]}"; fi ;;
    click) xdotool mousemove "$x" "$y" click 1 && wm_focused "$id" && xdotool "${keys[@]}" ;;
    # From the bare desktop into the window, so that the pointer enters it wherever it was.
    pointer) xdotool mousemove 1000 760 sleep 0.1 mousemove "$x" "$y" && wm_focused "$id" && xdotool "${keys[@]}" ;;
  esac
}

# Caption colours: the dialog's (left of the test windows) and the test window's.
expect_active() {
  local dialog_colour=808080 test_colour=808080
  [[ $1 == dialog ]] && dialog_colour=000080
  [[ $1 == test ]] && test_colour=000080
  expect_pixel 100 10 $dialog_colour
  expect_pixel 60 35 $test_colour
}

focus_cases() {
  local desktop=$1
  start_vorbel
  "$XPROBE" window "Other program" 700 500 200 150 >"$WORK/other" 2>&1 &
  other=$!
  wait_for_line "$WORK/other" '^ready$'
  focus "$desktop" dialog Return
  expect_tests 1 "$desktop: Start"
  expect_active test
  sleep 0.3
  # A character typed into the dialog does not close the test window; Space presses Start.
  focus "$desktop" dialog q
  sleep 0.5
  expect_tests 1 "$desktop: q typed into the dialog"
  expect_active dialog
  xdotool key space
  expect_tests 2 "$desktop: Space on the dialog's Start button"
  sleep 0.3
  # Alt+F4 in a test window closes that window only.
  focus "$desktop" test alt+F4
  expect_tests 1 "$desktop: Alt+F4 typed into the newest test window"
  sleep 0.3
  kill -0 "$pid" 2>/dev/null || fail "$desktop: Alt+F4 ended the program"
  # Another program takes the focus: nothing of ours is active, and its keys are its own.
  focus "$desktop" test
  expect_active test
  focus "$desktop" other q
  expect_active none
  sleep 0.3
  expect_tests 1 "$desktop: q typed into another program"
  kill "$other"
  wait "$other" 2>/dev/null || true
  other=""
  focus "$desktop" dialog Escape
  expect_exit "$pid" 0
  pid=""
  echo "$desktop: keys went to the window the desktop focused"
}

start_mode_helper 320x240 640x480
for desktop in none bare click pointer; do
  [[ $parts == *" $desktop "* ]] || continue
  [[ $desktop == click || $desktop == pointer ]] && start_wm "$desktop"
  focus_cases "$desktop"
  stop_wm
done

# Just after a full-screen run gives its mode back (when SDL hands focus changes on late), a key
# typed into the windowed test window that the desktop focuses reaches it.
late_focus() {
  start_vorbel
  dialog_units "$dialog"
  xdotool key Return
  expect_tests 1 "windowed Start"
  windowed=$(newest_test)
  xdotool windowfocus "$dialog" mousemove "$(ux 20)" "$(uy 37)" click 1  # Full Screen
  sleep 0.3
  xdotool key Return
  for _ in $(seq 50); do [[ $(xrandr | awk '/\*/{print $1; exit}') == 320x240 ]] && break; sleep 0.1; done
  [[ $(xrandr | awk '/\*/{print $1; exit}') == 320x240 ]] || fail "the full-screen run did not start"
  sleep 0.5
  full=$(newest_test)
  xdotool key q
  for _ in $(seq 100); do xwininfo -id "$full" >/dev/null 2>&1 || break; sleep 0.05; done
  xdotool windowfocus "$windowed" key q
  for _ in $(seq 30); do xwininfo -id "$windowed" >/dev/null 2>&1 || break; sleep 0.1; done
  xwininfo -id "$windowed" >/dev/null 2>&1 && fail "q typed just after a full-screen run did not reach its window"
  echo "after a full-screen run: the key reached the window focused"
  focus none dialog Escape
  expect_exit "$pid" 0
  pid=""
}

# Waits until the test window `id` has moved by DX DY from where it was (x, y).
moved() {
  local want="$(( x + $1 )) $(( y + $2 )) $w $h"
  for _ in $(seq 20); do [[ "$(geometry "$id")" == "$want" ]] && return 0; sleep 0.1; done
  fail "$3: the window is at $(geometry "$id"), not $want"
}

menu_cases() {
  start_vorbel
  dialog_units "$dialog"
  # The test window's system menu: Escape dismisses it and nothing else; Move from the keyboard.
  xdotool windowfocus "$dialog" mousemove "$(ux 20)" "$(uy 25)" click 1  # Window again
  sleep 0.3
  xdotool key Return
  expect_tests 1 "Start"
  id=$(newest_test)
  read -r x y w h <<<"$(geometry "$id")"
  xdotool windowfocus "$id" key alt+space
  sleep 0.3
  xdotool key Escape
  sleep 0.5
  expect_tests 1 "Escape that dismissed the test window's system menu"
  xdotool key alt+space
  sleep 0.3
  # The menu takes no keyboard: the focus it would leave with goes nowhere, and keys typed just
  # after it closed were lost.
  [[ $(xdotool getwindowfocus) == "$id" ]] || fail "the system menu took the desktop's focus"
  xdotool key Return Right Right Down Return  # Move, the first entry; 8 pixels a key; placed
  moved 16 8 "Move placed with Enter"
  xdotool key alt+space
  sleep 0.3
  xdotool key Return Left Up Up Escape
  sleep 0.3
  moved 16 8 "Move put back with Escape"
  expect_tests 1 "the keys of Move"

  # A quick caption drag (the pointer's steps come faster than the window moves) ends exactly
  # where the button is released.
  xdotool mousemove $(( x + 16 + 80 )) $(( y + 8 + 10 )) mousedown 1 sleep 0.2 \
    $(for _ in $(seq 10); do echo mousemove_relative -- 10 -3; done) mousemove_relative 3 2 mouseup 1
  moved $(( 16 + 103 )) $(( 8 - 28 )) "the caption drag"
  focus none test q
  expect_tests 0 "q after the move"
  focus none dialog Escape
  expect_exit "$pid" 0
  pid=""
  echo "system menu: Escape, Move and a caption drag as expected"
}

[[ $parts == *" late "* ]] && late_focus
[[ $parts == *" menu "* ]] && menu_cases
