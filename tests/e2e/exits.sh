#!/usr/bin/env bash
# Every way out gives the display mode back, at every moment of a full-screen test: ways (Close, a
# key, SIGTERM, SIGINT, SIGSEGV, SIGABRT, exit() called from deep inside, SIGKILL to the process,
# SIGKILL to its process group) times moments (before the change; 0, 10, 30 and 60 ms after Start,
# while the mode changes; after it) times three modes; and vorbel-bench's process group killed
# while it runs full screen. SIGKILL leaves the mode to the guardian process, which a kill of the
# group must not take along.
# Usage: exits.sh VORBEL EXITNOW VORBEL_BENCH XPROBE (EXITNOW: the preloaded library that makes the
# program call exit() on SIGUSR1, wherever it stands).
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
EXITNOW=$2
BENCH=$3
XPROBE=$4
source "$(dirname "$0")/lib.sh"
start_mode_helper 320x240 640x480 800x600
desktop=$(current_mode)

# Waits for the process (and its guardian, which has the same command line) to end.
expect_gone() {
  local what=$1 program=$2
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$pid" 2>/dev/null && { kill -9 "$pid"; fail "$what: the program did not end"; }
  wait "$pid" 2>/dev/null || true
  pid=""
  for _ in $(seq 100); do pgrep -f -x "$program.*" >/dev/null || break; sleep 0.05; done
  pgrep -f -x "$program.*" >/dev/null && fail "$what: a process of the program is left"
  return 0
}

run_cell() {
  local mode=$1 index=$2 way=$3 moment=$4 what="$way $moment in $mode"
  # The windows of an earlier run are gone first.
  for _ in $(seq 50); do xdotool search --name '^Vorbel$' >/dev/null 2>&1 || break; sleep 0.05; done
  # A session of its own, so that its process group can be killed without the test's; SIGINT and
  # SIGQUIT as a terminal would have them, not ignored as for a job started in the background.
  LD_PRELOAD="$EXITNOW" env --default-signal=INT,QUIT setsid "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  local dialog
  dialog=$(dialog_of "$pid")
  sleep 0.2  # shown, and ready for input
  choose_fullscreen "$dialog" "$index"
  if [[ $moment != before ]]; then
    xdotool key Return
    case $moment in
      after) expect_mode "$mode" "$what: the test" 10; sleep 0.3 ;;
      0) ;;
      *) sleep "0.0$((moment / 10))" ;;
    esac
  fi
  case $way in
    close) "$XPROBE" close "$dialog" ;;
    # A key ends the test window once it is there (one before goes to the dialog, which ignores
    # it): keys until the window has come and gone (or never showed in two seconds); then Escape
    # ends the dialog.
    key)
      xdotool key q
      if [[ $moment != before ]]; then
        local seen=0 k
        for (( k = 0; k < 40; k++ )); do
          if [[ -n $(xdotool search --all --pid "$pid" --name '^DirectDraw Window$' 2>/dev/null) ]]; then
            seen=1
            xdotool key q
          elif (( seen )); then
            break
          fi
          sleep 0.05
        done
      fi
      xdotool key Escape ;;
    SIGTERM|SIGINT|SIGSEGV|SIGABRT|SIGKILL) kill -s "${way#SIG}" "$pid" ;;
    exit) kill -s USR1 "$pid" ;;
    group) kill -s KILL -- "-$pid" ;;
  esac
  expect_gone "$what" "$VORBEL"
  expect_mode "$desktop" "$what"
}

ways=(close key SIGTERM SIGINT SIGSEGV SIGABRT exit SIGKILL group)
moments=(before 0 10 30 60 after)
passed=0
for entry in "320x240 3" "640x480 7" "800x600 11"; do
  read -r mode index <<<"$entry"
  for way in "${ways[@]}"; do
    for moment in "${moments[@]}"; do
      run_cell "$mode" "$index" "$way" "$moment"
      passed=$((passed + 1))
    done
  done
  echo "$mode: ${#ways[@]} ways out x ${#moments[@]} moments gave the mode back"
done

# vorbel-bench, its whole process group killed while it runs full screen.
for mode in 320x240 640x480 800x600; do
  setsid "$BENCH" --fullscreen --mode "${mode}x32" --test text --batches 100000 >"$WORK/out" 2>&1 &
  pid=$!
  expect_mode "$mode" "vorbel-bench in $mode" 10
  sleep 0.3
  kill -s KILL -- "-$pid"
  expect_gone "vorbel-bench's group killed in $mode" "$BENCH"
  expect_mode "$desktop" "vorbel-bench's group killed in $mode"
  passed=$((passed + 1))
done
echo "exits: $passed of $(( 3 * ${#ways[@]} * ${#moments[@]} + 3 )) gave the mode back"
