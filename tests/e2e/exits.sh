#!/usr/bin/env bash
# Every way out gives the display mode back: Close, a key, SIGTERM, SIGINT, SIGSEGV, abort (SIGABRT),
# exit() called from deep inside the running program, and SIGKILL (the guardian process puts the mode
# back), each in three full-screen modes.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
start_mode_helper 320x240 640x480 800x600
desktop=$(xrandr | awk '/\*/{print $1; exit}')
current() { xrandr | awk '/\*/{print $1; exit}'; }

run_way() {
  local mode=$1 way=$2 index=$3
  # The windows of an earlier run are gone first, so that the dialog found is this run's.
  for _ in $(seq 50); do xdotool search --name '^Vorbel$' >/dev/null 2>&1 || break; sleep 0.1; done
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  local dialog
  dialog=$(window_id Vorbel)
  sleep 0.3  # shown, and ready for input
  dialog_units "$dialog"
  # Full Screen (waiting for its dot), the mode's entry of the sorted list (each size at 8, 16, 24
  # and 32 bits), Start; each step waits for what the last one shows, so a busy machine is no race.
  local dotx=$(( $(ux 16) + 5 )) doty=$(( $(uy 32) + (10 * by + 4) / 16 ))
  xdotool mousemove "$(ux 20)" "$(uy 37)" click 1
  for _ in $(seq 50); do [[ $(pixel "$dotx" "$doty") == 000000 ]] && break; sleep 0.1; done
  [[ $(pixel "$dotx" "$doty") == 000000 ]] || fail "$way: Full Screen is not on"
  xdotool mousemove "$(ux 120)" "$(uy 26)" click 1
  local list=""
  for _ in $(seq 50); do
    list=$(xwininfo -root -children | awk '/^ +0x/ && /has no name/{print $1}' | head -n 1)
    [[ -n "$list" ]] && break
    sleep 0.1
  done
  [[ -n "$list" ]] || fail "$way: the list did not open"
  local k
  for (( k = 0; k < index; k++ )); do xdotool key Down; done
  xdotool key Return
  for _ in $(seq 50); do xwininfo -id "$list" >/dev/null 2>&1 || break; sleep 0.1; done
  xdotool key Return
  for _ in $(seq 100); do [[ $(current) == "$mode" ]] && break; sleep 0.1; done
  [[ $(current) == "$mode" ]] || fail "$way: the mode did not change to $mode"
  sleep 0.3
  case $way in
    close) "$XPROBE" close "$dialog" ;;
    key) xdotool key q; sleep 0.3; xdotool key Escape ;;
    SIGTERM|SIGINT|SIGSEGV|SIGABRT|SIGKILL) kill -s "${way#SIG}" "$pid" ;;
    # gdb makes the program call exit() where it stands, deep inside its message loop (and reports
    # that the program ended while in the call: that is the point).
    exit) gdb -p "$pid" -batch -ex 'call (void)exit(3)' >/dev/null 2>&1 || true ;;
  esac
  for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "$way: the program did not end"; }
  wait "$pid" 2>/dev/null || true
  pid=""
  # The guardian (the program's child) finishes putting the mode back, then ends.
  for _ in $(seq 50); do pgrep -f -x "$VORBEL" >/dev/null || break; sleep 0.1; done
  pgrep -f -x "$VORBEL" >/dev/null && fail "$way: a process of the program is left"
  for _ in $(seq 30); do [[ $(current) == "$desktop" ]] && break; sleep 0.1; done
  [[ $(current) == "$desktop" ]] || fail "$way in $mode: the mode is $(current), not $desktop"
}

passed=0
for entry in "320x240 3" "640x480 7" "800x600 11"; do
  read -r mode index <<<"$entry"
  for way in close key SIGTERM SIGINT SIGSEGV SIGABRT exit SIGKILL; do
    run_way "$mode" "$way" "$index"
    passed=$((passed + 1))
  done
  echo "$mode: 8 of 8 ways out gave the mode back"
done
echo "exits: $passed of 24 as expected"
