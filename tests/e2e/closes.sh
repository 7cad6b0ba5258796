#!/usr/bin/env bash
# A close request is never lost: sent to the dialog (as a window manager's close button does) 0,
# 0.5, 1 and 2 seconds into a full-screen 640 x 480 x 16 run of each test, twice each, it ends the
# program at once with status 0, and the desktop's mode comes back.
set -euo pipefail
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
tries=${3:-2}  # a developer can run more
source "$(dirname "$0")/lib.sh"
private_x  # an X server of its own: it runs beside the tests on the shared one
start_mode_helper 320x240 640x480 800x600
desktop=$(current_mode)

names=(gdi-text gdi-drawing sprite pixel-access)
radios=(69 81 93 105)  # the vertical centre, in dialog units, of each test's radio button
slowest=0
runs=0
for (( try = 0; try < tries; try++ )); do
  for test in 0 1 2 3; do
    for moment in 0 0.5 1 2; do
      what="${names[$test]}, close $moment s into the run"
      "$VORBEL" >"$WORK/out" 2>&1 &
      pid=$!
      dialog=$(dialog_of "$pid")
      sleep 0.2
      dialog_units "$dialog"
      read -r wx wy _ _ <<<"$(geometry "$dialog")"
      xdotool mousemove "$(( wx + $(ux 20) ))" "$(( wy + $(uy "${radios[$test]}") ))" click 1
      choose_fullscreen "$dialog" 5  # 640 x 480 x 16
      xdotool key Return
      sleep "$moment"
      sent=$(date +%s%N)
      "$XPROBE" close "$dialog"
      for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.02; done
      kill -0 "$pid" 2>/dev/null && fail "$what: the program did not end in two seconds"
      took=$(( ($(date +%s%N) - sent) / 1000000 ))
      (( took > slowest )) && slowest=$took
      expect_exit "$pid" 0
      pid=""
      expect_mode "$desktop" "$what" 2
      runs=$((runs + 1))
    done
  done
done
echo "closes: $runs close requests during full-screen runs, none lost; the slowest ended the program in $slowest ms"
