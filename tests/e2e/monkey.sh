#!/usr/bin/env bash
# Random input: a seeded stream of clicks and keys on the dialog and the test windows, as fast as
# xdotool sends them (two at a time, 50 ms after each pair), for VORBEL_MONKEY_SECONDS (300 by
# default). No crash, no hang (a running test window's frames move on within 5 seconds), and at the
# end no window and no changed mode left behind. The seed is printed first; VORBEL_SEED=N replays
# the same stream.
set -euo pipefail
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
private_x  # an X server of its own: it runs beside the tests on the shared one
seed=${VORBEL_SEED:-$(( $(date +%s) % 32768 ))}
seconds=${VORBEL_MONKEY_SECONDS:-300}
echo "seed $seed (VORBEL_SEED=$seed replays this stream)"
RANDOM=$seed
start_mode_helper 320x240 640x480 800x600
desktop=$(xrandr | awk '/\*/{print $1; exit}')

launch() {
  for _ in $(seq 50); do xdotool search --name '^Vorbel$' >/dev/null 2>&1 || break; sleep 0.1; done
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  window_id Vorbel >/dev/null
}

# Ends a run that ended by itself: it must have ended well.
reap() {
  local rc=0
  wait "$pid" || rc=$?
  [[ $rc == 0 ]] || fail "the program ended with status $rc (seed $seed)"
  pid=""
}

keys=(Return space Tab Up Down Left Right q a 1 alt+space Escape F4 shift+Tab)
launch
events=0 restarts=0
deadline=$(( $(date +%s) + seconds ))
last_check=$(date +%s)
while (( $(date +%s) < deadline )); do
  if ! kill -0 "$pid" 2>/dev/null; then
    reap
    restarts=$((restarts + 1))
    launch
  fi
  actions=()
  for _ in 1 2; do
    case $(( RANDOM % 10 )) in
      0|1|2|3) actions+=(mousemove $(( RANDOM % 330 )) $(( RANDOM % 300 )) click 1) ;;
      4) actions+=(mousemove $(( RANDOM % 330 )) $(( RANDOM % 300 )) click 3) ;;
      5) actions+=(mousemove $(( RANDOM % 1024 )) $(( RANDOM % 768 )) click 1) ;;
      *) key=${keys[$(( RANDOM % ${#keys[@]} ))]}
         # Escape ends the program from the dialog: rarely, so that the tests get to run.
         [[ $key == Escape && $(( RANDOM % 8 )) != 0 ]] && key=q
         actions+=(key "$key") ;;
    esac
    events=$((events + 1))
  done
  xdotool "${actions[@]}" sleep 0.05
  now=$(date +%s)
  if (( now - last_check >= 5 )); then
    last_check=$now
    if kill -0 "$pid" 2>/dev/null && xdotool search --name '^DirectDraw Window$' >/dev/null 2>&1; then
      a=$("$XPROBE" count - 0 0 1024 768)
      moved=""
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null && xdotool search --name '^DirectDraw Window$' >/dev/null 2>&1 || { moved=gone; break; }
        [[ $("$XPROBE" count - 0 0 1024 768) != "$a" ]] && { moved=yes; break; }
        sleep 0.1
      done
      [[ -n "$moved" ]] || fail "a test window shows no new frame for 5 seconds (seed $seed)"
    fi
  fi
done

# Close everything as a person would: keys to the test windows, Escape to the dialog.
for _ in $(seq 40); do
  kill -0 "$pid" 2>/dev/null || break
  if xdotool search --name '^DirectDraw Window$' >/dev/null 2>&1; then xdotool key q; else xdotool key Escape; fi
  sleep 0.25
done
if kill -0 "$pid" 2>/dev/null; then
  # A modal box or menu can hold the keys: the close box of every window of the program then.
  for id in $(xdotool search --name '^(Vorbel|About Vorbel|DirectDraw Window)$' 2>/dev/null); do "$XPROBE" close "$id"; done
  for _ in $(seq 40); do kill -0 "$pid" 2>/dev/null || break; sleep 0.25; done
fi
kill -0 "$pid" 2>/dev/null && fail "the program does not end (seed $seed)"
reap
for _ in $(seq 30); do [[ $(xrandr | awk '/\*/{print $1; exit}') == "$desktop" ]] && break; sleep 0.1; done
[[ $(xrandr | awk '/\*/{print $1; exit}') == "$desktop" ]] || fail "the mode was left changed (seed $seed)"
xdotool search --name '^(Vorbel|About Vorbel|DirectDraw Window)$' >/dev/null 2>&1 && fail "windows were left (seed $seed)"
echo "monkey: $events events in $seconds s, $restarts restarts, no crash, hang, window or mode left behind"
