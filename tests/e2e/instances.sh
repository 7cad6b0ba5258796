#!/usr/bin/env bash
# Two Vorbels on one display share one record of the desktop's mode, so that neither takes the
# other's full-screen mode for the desktop's: A full screen, B started meanwhile, each order of
# ending, one of them killed. A mode the user sets while a test runs full screen is the user's:
# ending the test, or killing the program, leaves it.
set -euo pipefail
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
private_x  # an X server of its own: it runs beside the tests on the shared one
start_mode_helper 320x240 640x480 800x600
desktop=$(current_mode)
output=$(xrandr | awk '/ connected/{print $1; exit}')

# Starts an instance in a session of its own; its process id in `started`.
start() {
  env --default-signal=INT,QUIT setsid "$VORBEL" >>"$WORK/out" 2>&1 &
  started=$!
  pid="${pid:-} $started"
  dialog_of "$started" >/dev/null
  sleep 0.2  # shown, and ready for input
}

# Starts a full-screen test in instance PID at list entry INDEX and waits for its MODE.
fullscreen() {
  local p=$1 index=$2 mode=$3
  choose_fullscreen "$(dialog_of "$p")" "$index"
  xdotool key Return
  expect_mode "$mode" "$what: the test of $p" 10
  sleep 0.3
}

test_window() { xdotool search --all --pid "$1" --name '^DirectDraw Window$' 2>/dev/null | head -n 1; }

# Ends the test of instance PID as a window manager's close button would, and waits until it went.
end_test() {
  local w
  w=$(test_window "$1")
  [[ -n "$w" ]] || fail "$what: no test window of $1"
  "$XPROBE" close "$w"
  for _ in $(seq 100); do [[ -z $(test_window "$1") ]] && return 0; sleep 0.05; done
  fail "$what: the test window of $1 did not go"
}

# Ends instance PID with COMMAND and waits until it and its guardian (which runs the same
# executable, in a session of its own) have ended: two processes fewer of the program.
count() { processes_of "$VORBEL" | wc -l; }
end_instance() {
  local p=$1 before
  before=$(count)
  shift
  "$@"
  for _ in $(seq 100); do kill -0 "$p" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$p" 2>/dev/null && fail "$what: $p did not end"
  wait "$p" 2>/dev/null || true
  for _ in $(seq 100); do (( $(count) <= before - 2 )) && return 0; sleep 0.05; done
  fail "$what: a process of $p is left"
}
close_program() { end_instance "$1" "$XPROBE" close "$(dialog_of "$1")"; }
kill_group() { end_instance "$1" kill -s KILL -- "-$1"; }

# The screen shows MODE now and a moment later (nothing is still on its way to change it).
stays() {
  expect_mode "$1" "$what"
  sleep 0.5
  [[ $(current_mode) == "$1" ]] || fail "$what: the mode went on to $(current_mode), not staying $1"
}

cases=0
what="A ends before B goes full screen"
start; a=$started
fullscreen "$a" 7 640x480
start; b=$started
end_test "$a"; stays "$desktop"
fullscreen "$b" 11 800x600
end_test "$b"; stays "$desktop"
close_program "$a"; close_program "$b"; stays "$desktop"
cases=$((cases + 1))

what="both full screen, the first ends first"
start; a=$started
fullscreen "$a" 7 640x480
start; b=$started
fullscreen "$b" 11 800x600
close_program "$a"; stays 800x600
end_test "$b"; stays "$desktop"
close_program "$b"
cases=$((cases + 1))

what="both full screen, the second ends first"
start; a=$started
fullscreen "$a" 7 640x480
start; b=$started
fullscreen "$b" 11 800x600
end_test "$b"; stays 640x480
end_test "$a"; stays "$desktop"
close_program "$b"; close_program "$a"; stays "$desktop"
cases=$((cases + 1))

what="both full screen, the first killed"
start; a=$started
fullscreen "$a" 7 640x480
start; b=$started
fullscreen "$b" 11 800x600
kill_group "$a"; stays 800x600
end_test "$b"; stays "$desktop"
close_program "$b"
cases=$((cases + 1))

what="both full screen, the second killed"
start; a=$started
fullscreen "$a" 7 640x480
start; b=$started
fullscreen "$b" 11 800x600
kill_group "$b"; stays 640x480
end_test "$a"; stays "$desktop"
close_program "$a"
cases=$((cases + 1))

what="the user sets a mode while a test runs; the test ends"
start; a=$started
fullscreen "$a" 7 640x480
xrandr --output "$output" --mode 800x600; expect_mode 800x600 "$what: xrandr"
end_test "$a"; stays 800x600
close_program "$a"; stays 800x600
xrandr --output "$output" --mode "$desktop"; expect_mode "$desktop" "$what: xrandr back"
cases=$((cases + 1))

what="the user sets a mode while a test runs; the program is killed"
start; a=$started
fullscreen "$a" 11 800x600
xrandr --output "$output" --mode 320x240; expect_mode 320x240 "$what: xrandr"
kill_group "$a"; stays 320x240
xrandr --output "$output" --mode "$desktop"; expect_mode "$desktop" "$what: xrandr back"
cases=$((cases + 1))

echo "instances: $cases of 7 cases left the mode where it belongs"
