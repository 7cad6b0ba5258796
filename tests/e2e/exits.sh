#!/usr/bin/env bash
# Every way out gives the display mode back, at every moment of a full-screen test: ways (Close, a
# key, SIGTERM, SIGINT, SIGSEGV, SIGABRT, exit() called from deep inside, SIGKILL to the process,
# SIGKILL to its process group) times moments (before the change; 0, 10, 30 and 60 ms after Start,
# while the mode changes; after it) times three modes; running out of memory; vorbel-bench's
# process group killed while it runs full screen; and SIGTERM, SIGINT, SIGKILL and a group kill
# inside the change, at its first and second RandR event, for both programs. SIGKILL leaves the
# mode to the guardian process, which a kill of the group must not take along.
# Usage: exits.sh VORBEL EXITNOW VORBEL_BENCH XPROBE (EXITNOW: the preloaded library that makes the
# program call exit() on SIGUSR1, and fail an allocation on SIGUSR2, wherever it stands).
set -euo pipefail
WORK=$(mktemp -d)
VORBEL=$1
EXITNOW=$2
BENCH=$3
XPROBE=$4
source "$(dirname "$0")/lib.sh"
private_x  # an X server of its own: it runs beside the tests on the shared one
start_mode_helper 320x240 640x480 800x600
desktop=$(current_mode)

run_cell() {
  local mode=$1 index=$2 way=$3 moment=$4 what="$3 $4 in $1"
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
    outofmemory) kill -s USR2 "$pid" ;;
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

# Out of memory wherever the program stands (std::bad_alloc thrown from there, in the dialog and in
# the test): one line, and the mode back.
for entry in "320x240 3 before" "640x480 7 after" "800x600 11 after"; do
  read -r mode index moment <<<"$entry"
  run_cell "$mode" "$index" outofmemory "$moment"
  [[ $(cat "$WORK/out") == "vorbel: out of memory" ]] || fail "out of memory $moment in $mode: not one line"
  passed=$((passed + 1))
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
# Inside the change: a mode change is three steps (the CRTC off, the screen's size, the CRTC on in
# the new mode), over in a few milliseconds, which no delay of the shell's hits. A small X client
# sends the signal as the first or the second RandR event of the change reaches it.
signal_number() { case $1 in SIGTERM) echo 15 ;; SIGINT) echo 2 ;; *) echo 9 ;; esac; }
signal_at() {
  local event=$1 way=$2 target=$3
  [[ $way == group ]] && target=-$target
  "$XPROBE" signal-at "$event" "$(signal_number "$way")" "$target" 10 >"$WORK/probe" 2>&1 &
  probe=$!
  wait_for_line "$WORK/probe" '^ready$'
}
inside_cell() {
  local program=$1 mode=$2 index=$3 event=$4 way=$5 what="$1: $5 at event $4 of the change to $2"
  for _ in $(seq 50); do xdotool search --name '^Vorbel$' >/dev/null 2>&1 || break; sleep 0.05; done
  if [[ $program == vorbel ]]; then
    env --default-signal=INT,QUIT setsid "$VORBEL" >"$WORK/out" 2>&1 &
    pid=$!
    local dialog
    dialog=$(dialog_of "$pid")
    sleep 0.2
    choose_fullscreen "$dialog" "$index"
    signal_at "$event" "$way" "$pid"
    xdotool key Return
  else
    # It changes the mode as soon as it can: it waits, stopped, until the probe listens.
    env --default-signal=INT,QUIT setsid sh -c 'kill -STOP $$; exec "$0" "$@"' "$BENCH" --fullscreen \
      --mode "${mode}x32" --test text --batches 100000 >"$WORK/out" 2>&1 &
    pid=$!
    for _ in $(seq 100); do [[ $(awk '{print $3}' "/proc/$pid/stat" 2>/dev/null) == T ]] && break; sleep 0.01; done
    signal_at "$event" "$way" "$pid"
    kill -CONT "$pid"
  fi
  wait "$probe" || fail "$what: no RandR event $event came"
  expect_gone "$what" "$([[ $program == vorbel ]] && echo "$VORBEL" || echo "$BENCH")"
  expect_mode "$desktop" "$what"
}
inside=0
for program in vorbel vorbel-bench; do
  for entry in "320x240 3" "640x480 7" "800x600 11"; do
    read -r mode index <<<"$entry"
    for event in 1 2; do
      for way in SIGTERM SIGINT SIGKILL group; do
        inside_cell "$program" "$mode" "$index" "$event" "$way"
        inside=$((inside + 1))
      done
    done
  done
  echo "$program: SIGTERM, SIGINT, SIGKILL and a group kill at the first and second event of a change gave the mode back"
done
# And the next start finds the display as it should: the program lists the modes of an output that is on.
[[ -n $("$BENCH" --list-modes 2>"$WORK/out") ]] || fail "the next start found no display mode"
echo "exits: $passed of $(( 3 * ${#ways[@]} * ${#moments[@]} + 6 )) gave the mode back; $inside of 48 ends inside a change"
