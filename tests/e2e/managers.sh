#!/usr/bin/env bash
# A full-screen test window covers the screen exactly under every window manager: none, openbox
# (which makes windows full screen when asked) and twm (which does not, and frames every window
# with its title bar). The X window lies at 0,0 at the mode's size, the frame is centred on the
# screen and nothing of the manager shows; a key closes the window, the mode comes back and the
# dialog takes keys again; the dialog's close request during a run ends the program at once. On an
# X server of the test's own, where the managers come and go.
set -euo pipefail
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
private_x
start_mode_helper 640x480 800x600
desktop=$(current_mode)

wm=""
stop_wm() {
  [[ -n "$wm" ]] || return 0
  kill "$wm" 2>/dev/null || true
  wait "$wm" 2>/dev/null || true
  wm=""
  xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
}
trap 'stop_wm; cleanup' EXIT

start_wm() {
  case $1 in
    openbox)
      command -v openbox >/dev/null || fail "openbox is not installed (scripts/setup.sh --tests installs it)"
      cat >"$WORK/rc.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <keyboard></keyboard>
</openbox_config>
EOF
      openbox --sm-disable --config-file "$WORK/rc.xml" >"$WORK/wm.log" 2>&1 &
      wm=$!
      for _ in $(seq 50); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        sleep 0.1
      done
      fail "openbox did not start: $(cat "$WORK/wm.log")" ;;
    twm)
      # Debian's own configuration: title bars, focus following the pointer.
      [[ -f /etc/X11/twm/system.twmrc ]] || fail "twm is not installed (scripts/setup.sh --tests installs it)"
      LC_ALL=C twm -f /etc/X11/twm/system.twmrc >"$WORK/wm.log" 2>&1 &
      wm=$!
      sleep 0.5
      kill -0 "$wm" 2>/dev/null || fail "twm did not start: $(cat "$WORK/wm.log")" ;;
  esac
}

tests_open() { xdotool search --all --pid "$pid" --name '^DirectDraw Window$' 2>/dev/null | wc -l; }

# The GDI Text test's frame, full screen at 640 x 480: white to every edge (a manager's title bar
# or border would show at the top or the sides), its black line centred on the screen.
check_frame() {
  local what=$1
  (( $("$XPROBE" count FFFFFF 0 0 640 40) == 640 * 40 )) || fail "$what: the top of the screen is not the frame's white"
  (( $("$XPROBE" count FFFFFF 0 0 4 480) == 4 * 480 )) || fail "$what: the left edge is not the frame's white"
  (( $("$XPROBE" count FFFFFF 636 0 4 480) == 4 * 480 )) || fail "$what: the right edge is not the frame's white"
  read -r left top right bottom <<<"$("$XPROBE" pixels 0 0 640 480 | awk '
    { for (i = 1; i <= NF; ++i) if ($i == "000000") { if (!t) t = NR; b = NR; if (!l || i < l) l = i; if (i > r) r = i } }
    END { print l - 1, t - 1, r - 1, b - 1 }')"
  local cx=$(( (left + right) / 2 )) cy=$(( (top + bottom) / 2 ))
  (( cx >= 318 && cx <= 322 && cy >= 238 && cy <= 242 )) || fail "$what: the frame's line is centred at $cx,$cy"
}

for manager in none openbox twm; do
  start_wm "$manager"
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  dialog=$(dialog_of "$pid")
  if [[ $manager == twm ]]; then
    # Framed: the manager put its title bar above it.
    for _ in $(seq 50); do read -r _ dy _ _ <<<"$(geometry "$dialog")"; (( dy > 0 )) && break; sleep 0.1; done
    (( dy > 0 )) || fail "twm did not frame the dialog"
  fi
  sleep 0.3
  choose_fullscreen "$dialog" 3  # 640 x 480 x 32
  xdotool key Return
  expect_mode 640x480 "$manager: Start" 10
  window=""
  for _ in $(seq 50); do
    window=$(xdotool search --all --pid "$pid" --name '^DirectDraw Window$' 2>/dev/null | head -n 1)
    [[ -n "$window" && "$(geometry "$window")" == "0 0 640 480" ]] && break
    sleep 0.1
  done
  [[ "$(geometry "$window")" == "0 0 640 480" ]] || fail "$manager: the full-screen window is at $(geometry "$window")"
  sleep 0.5
  check_frame "$manager"

  # A key closes it, the mode comes back, and the dialog takes keys again: Return starts another.
  xdotool key q
  for _ in $(seq 30); do [[ $(tests_open) == 0 ]] && break; sleep 0.1; done
  [[ $(tests_open) == 0 ]] || fail "$manager: q did not close the full-screen window"
  expect_mode "$desktop" "$manager: after q"
  read -r dx dy dw dh <<<"$(geometry "$dialog")"
  xdotool mousemove $(( dx + dw / 2 )) $(( dy + dh - 10 )) sleep 0.3 key Return
  expect_mode 640x480 "$manager: Start again" 10

  # The dialog's close request a second into the run ends the program at once, the mode given back.
  sleep 1
  "$XPROBE" close "$dialog"
  expect_exit "$pid" 0
  pid=""
  expect_mode "$desktop" "$manager: after the dialog's close request" 2
  echo "managers: under $manager the full-screen window covers the screen exactly, and closes"
  stop_wm
done
