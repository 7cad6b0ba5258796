#!/usr/bin/env bash
# The desktop's mode comes back, and the next start works, whatever became of what guards it: the
# programs started with standard input, output or error closed; the guardian killed before or
# during a full-screen test, then each way out; another instance under a program whose guardian
# died; a record of the desktop's mode crafted by another client, before and during a test; a
# list of thousands of made-up holders.
# Usage: guardian.sh VORBEL VORBEL_BENCH XPROBE
set -euo pipefail
WORK=$(mktemp -d)
VORBEL=$1
BENCH=$2
XPROBE=$3
source "$(dirname "$0")/lib.sh"
private_x  # an X server of its own: it runs beside the tests on the shared one
start_mode_helper 320x240 640x480 800x600
desktop=$(current_mode)
output=$(xrandr | awk '/ connected/{print $1; exit}')
cases=0

# Starts vorbel in a session of its own, with the redirections REDIRECT (as "0<&- 2>&-"); its
# process id in `pid`, its dialog in `dialog`.
start_vorbel() {
  for _ in $(seq 50); do xdotool search --name '^Vorbel$' >/dev/null 2>&1 || break; sleep 0.05; done
  eval "env --default-signal=INT,QUIT setsid \"\$VORBEL\" ${1:->\"\$WORK/out\" 2>&1} &"
  pid=$!
  dialog=$(dialog_of "$pid")
  sleep 0.2  # shown, and ready for input
}

# The guardian of the running vorbel: the other process of its executable.
guardian() {
  local p
  for p in $(processes_of "$VORBEL"); do [[ $p != "$pid" ]] && echo "$p"; done
  return 0
}

# Kills the guardian, and waits until it has gone.
kill_guardian() {
  local g
  g=$(guardian)
  [[ -n $g ]] || fail "$what: no guardian runs"
  kill -s KILL "$g"
  for _ in $(seq 100); do kill -0 "$g" 2>/dev/null || return 0; sleep 0.05; done
  fail "$what: the guardian did not end"
}

# A full-screen test at list entry INDEX, once the screen shows MODE.
fullscreen() {
  choose_fullscreen "$dialog" "$1"
  xdotool key Return
  expect_mode "$2" "$what: the test" 10
  sleep 0.3
}

test_window() { xdotool search --all --pid "$pid" --name '^DirectDraw Window$' 2>/dev/null | head -n 1; }

# Ends the running test and vorbel: the test window's close box, then the dialog's (the mode must
# be back in between); the dialog's close box while the test runs; a signal; the group killed.
end_vorbel() {
  local way=$1
  case $way in
    test)
      local w
      w=$(test_window)
      [[ -n $w ]] || fail "$what: no test window"
      "$XPROBE" close "$w"
      for _ in $(seq 100); do [[ -z $(test_window) ]] && break; sleep 0.05; done
      expect_mode "$desktop" "$what: the test ended"
      "$XPROBE" close "$dialog" ;;
    close) "$XPROBE" close "$dialog" ;;
    group) kill -s KILL -- "-$pid" ;;
    *) kill -s "${way#SIG}" "$pid" ;;
  esac
  expect_gone "$what" "$VORBEL"
  expect_mode "$desktop" "$what"
}

# Standard descriptors closed. vorbel: its guardian still gives the mode back after a SIGKILL, and
# the dialog still answers. vorbel-bench: a line on a closed standard error does not go into its
# X connection, where the run would wait for good.
for closed in "0<&-" "1>&-" "2>&-" "0<&- 1>&- 2>&-"; do
  what="vorbel started with $closed"
  start_vorbel "$closed"
  fullscreen 7 640x480
  [[ -n $(guardian) ]] || fail "$what: no guardian runs"
  w=$(test_window)
  "$XPROBE" close "$w"
  expect_mode "$desktop" "$what: the test ended"
  fullscreen 11 800x600
  end_vorbel SIGKILL
  cases=$((cases + 1))
done
for closed in "2>&-" "0<&- 1>&- 2>&-"; do
  what="vorbel-bench started with $closed"
  rc=0
  eval "timeout 30 \"\$BENCH\" --fullscreen --mode 1000x1000x32 --test text $closed" || rc=$?
  [[ $rc == 2 ]] || fail "$what: an unknown mode ended with status $rc, not 2"
  rc=0
  eval "timeout 60 \"\$BENCH\" --fullscreen --mode 640x480x32 --test text --batches 2 --warmup 0 --repetitions 1 -q \
    --format csv -o \"\$WORK/r.csv\" $closed" || rc=$?
  [[ $rc == 0 && $(wc -l <"$WORK/r.csv") == 2 ]] || fail "$what: a run ended with status $rc"
  expect_mode "$desktop" "$what"
  cases=$((cases + 1))
done
echo "descriptors: $cases starts with standard descriptors closed gave the mode back"

# The guardian has a name of its own: a kill by the program's name misses it.
what="the guardian's name"
start_vorbel
g=$(guardian)
[[ $(cat "/proc/$g/comm") == vorbel-guardian ]] || fail "$what: the guardian is called $(cat "/proc/$g/comm")"
[[ $(tr '\0' ' ' <"/proc/$g/cmdline") != *"$VORBEL"* ]] || fail "$what: its command line is the program's"
end_vorbel close

# The guardian killed before a test: the test starts a new one, which any way out finds.
for way in test SIGTERM SIGKILL group; do
  what="the guardian killed before a test, then $way"
  start_vorbel
  kill_guardian
  fullscreen 7 640x480
  [[ $(cat "/proc/$(guardian)/comm" 2>/dev/null) == vorbel-guardian ]] || fail "$what: no new guardian"
  end_vorbel "$way"
  cases=$((cases + 1))
done
# Killed while the test runs: the program sees it gone and gives the mode back itself. (A SIGKILL
# after that, with nothing left of either, cannot be survived.)
for way in test close SIGTERM SIGINT; do
  what="the guardian killed during a test, then $way"
  start_vorbel
  fullscreen 7 640x480
  kill_guardian
  end_vorbel "$way"
  cases=$((cases + 1))
done
echo "guardian: $cases cases so far gave the mode back"

# A program whose guardian died still holds its mode: another instance's test gives back that
# mode, not the desktop's under it; and the record is gone once the program let go, so that a mode
# the user sets later is the user's.
what="another instance over a program without its guardian"
start_vorbel
a=$pid
a_dialog=$dialog
fullscreen 7 640x480
kill_guardian
start_vorbel
fullscreen 11 800x600
w=$(test_window)
"$XPROBE" close "$w"
expect_mode 640x480 "$what: the second instance's test ended"
sleep 0.5
[[ $(current_mode) == 640x480 ]] || fail "$what: the mode went on to $(current_mode)"
"$XPROBE" close "$dialog"
for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.05; done
wait "$pid" 2>/dev/null || true
pid=$a
dialog=$a_dialog
end_vorbel test
xprop -root _VORBEL_DESKTOP_MODE | grep -q 'not found' || fail "$what: a record is left: $(xprop -root _VORBEL_DESKTOP_MODE)"
xrandr --output "$output" --mode 800x600
expect_mode 800x600 "$what: xrandr"
start_vorbel
fullscreen 3 320x240
w=$(test_window)
"$XPROBE" close "$w"
expect_mode 800x600 "$what: a later test ended"
"$XPROBE" close "$dialog"
expect_gone "$what" "$VORBEL"
xrandr --output "$output" --mode "$desktop"
expect_mode "$desktop" "$what: xrandr back"
cases=$((cases + 1))

# A record another client wrote (a desktop of 320x240, or with its CRTC off, and a holder that has
# gone claiming the screen's size), before the test or while it runs.
for crafted in 320x240 off; do
  for moment in before during; do
    for way in test SIGKILL; do
      what="a record of $crafted written $moment the test, then $way"
      [[ $moment == before ]] && "$XPROBE" record "$crafted"
      start_vorbel
      fullscreen 7 640x480
      [[ $moment == during ]] && "$XPROBE" record "$crafted"
      end_vorbel "$way"
      xprop -root -remove _VORBEL_DESKTOP_MODE -remove _VORBEL_MODE_HOLDERS
      cases=$((cases + 1))
    done
  done
done

# 21,845 made-up holders (the most a property read of 2^16 longs holds): the test starts at once,
# and no atom is made for any of them.
what="21,845 holders that have gone"
atoms() { xlsatoms | grep -c _VORBEL_MODE_HOLDER_ || true; }
"$XPROBE" holders 21845
before=$(atoms)
start_vorbel
started=$(date +%s%N)
fullscreen 7 640x480
elapsed=$(( ($(date +%s%N) - started) / 1000000 ))
end_vorbel test
(( $(atoms) <= before + 1 )) || fail "$what: $(( $(atoms) - before )) atoms made"
xprop -root -remove _VORBEL_MODE_HOLDERS
echo "the full-screen test started ${elapsed} ms after Start, beside 21,845 holders"
cases=$((cases + 1))

# And the next start finds the display as it should: the program lists the modes of an output that is on.
[[ -n $("$BENCH" --list-modes 2>"$WORK/out") ]] || fail "the next start found no display mode"
echo "guardian: $cases cases gave the mode back"
