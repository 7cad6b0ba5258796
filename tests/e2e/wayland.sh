#!/usr/bin/env bash
# Vorbel under a Wayland compositor: Weston with its x11 backend, in a window that covers the tests'
# X server (Weston's headless backend has no seat, on which SDL 2.26's Wayland driver crashes). Input
# goes into Weston's window with xdotool; screenshots are of the X server's root. Once through
# Xwayland (weston --xwayland, SDL's x11 driver) and once natively (SDL's wayland driver): the
# dialog shows, its drop-down list opens under the combo box, Start opens a test window, windowed
# and full screen, that a key closes, Close ends the program with status 0, and a vorbel-bench run
# has only valid cases. Natively every test runs so, its picture checked on the screen and its
# frames seen counting up, through shared-memory buffers of our own (the bench names that path).
# Natively also: a drag on the caption moves the dialog (the compositor does); a start that cannot
# show a window says why and ends non-zero; with shared memory refused the dialog still shows,
# through SDL's GL path, which one line names; and a compositor that stops answering, or ends,
# under a running test ends the program with one line and status 1, the X screen's mode as it was.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
BENCH=$2
XPROBE=$3
source "$(dirname "$0")/lib.sh"
command -v weston >/dev/null || fail "weston is not installed (scripts/setup.sh --tests installs it)"

X11_DISPLAY=$DISPLAY
weston_pid=""
stop_weston() {
  [[ -n "$weston_pid" ]] || return 0
  kill "$weston_pid" 2>/dev/null || true
  wait "$weston_pid" 2>/dev/null || true
  weston_pid=""
}
trap 'stop_weston; cleanup' EXIT

# Starts Weston (with Xwayland when asked) under a runtime folder of its own; sets SOCKET and, with
# Xwayland, XWAYLAND (the X display it serves).
start_weston() {
  export XDG_RUNTIME_DIR="$WORK/runtime-$1"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  SOCKET="vorbel-wl-$$"
  local size extra=()
  size=$(xdpyinfo | awk '/dimensions:/{print $2}')
  [[ "$1" == xwayland ]] && extra=(--xwayland)
  # One row short of the screen: the pointer can leave Weston's window and come back (below).
  weston --backend=x11-backend.so --socket="$SOCKET" --width="${size%x*}" --height=$((${size#*x} - 1)) --idle-time=0 \
    --log="$WORK/weston-$1.log" "${extra[@]}" &
  weston_pid=$!
  for _ in $(seq 100); do [[ -S "$XDG_RUNTIME_DIR/$SOCKET" ]] && break; sleep 0.1; done
  [[ -S "$XDG_RUNTIME_DIR/$SOCKET" ]] || fail "Weston did not start: $(cat "$WORK/weston-$1.log")"
  if [[ "$1" == xwayland ]]; then
    wait_for_line "$WORK/weston-$1.log" 'xserver listening on display :[0-9]+'
    XWAYLAND=$(sed -n -E 's/.*xserver listening on display (:[0-9]+).*/\1/p' "$WORK/weston-$1.log" | head -n 1)
  fi
  sleep 1  # the shell's background and panel are drawn
  # Weston's x11 backend takes the pointer's position when it enters its window and follows it by
  # relative motion from there: the pointer enters once, from the row below the window.
  xdotool mousemove 300 $((${size#*x} - 1)) sleep 0.2 mousemove 300 300 sleep 0.2
}

# The dialog's place on the screen, from its active caption (the compositor chose it): sets ox, oy
# (its top left corner) and bx, by (its dialog units, as dialog_units does from a window's size).
find_dialog() {
  local found="" run
  for _ in $(seq 50); do
    found=$("$XPROBE" find 000080 200) && break
    sleep 0.1
  done
  [[ -n "$found" ]] || fail "$1: no dialog on the screen"
  read -r ox oy run <<<"$found"
  ox=$((ox - 3))
  oy=$((oy - 3))
  bx=$(( run * 4 / 180 ))
  by=$(( ($("$XPROBE" down $((ox + 4)) $((oy + 21))) - 1) * 8 + 65 ))
  by=$(( by / 130 ))
}
at() { echo $((ox + $(ux "$1"))) $((oy + $(uy "$2"))); }
radios=(69 81 93 105)  # the vertical centre, in dialog units, of each test's radio button

# What a test shows in the screen rectangle X Y W H (its client area, or the whole screen).
check_picture() {
  local test=$1 x=$2 y=$3 w=$4 h=$5 what=$6
  local cx=$((x + w / 2)) cy=$((y + h / 2)) white red
  for _ in $(seq 20); do
    white=$("$XPROBE" count FFFFFF "$x" "$y" "$w" "$h")
    case $test in
      0 | 1) ((white > w * h / 2)) && (($("$XPROBE" count 000000 $((cx - 60)) $((cy - 10)) 120 20) > 20)) && return 0 ;;
      2) red=$("$XPROBE" count FF0000 "$x" "$y" "$w" "$h")
         ((red > w * h / 60)) && return 0 ;;
      3) (($("$XPROBE" count FFFFFF "$x" "$y" "$w" $((h / 6))) < w)) && return 0 ;;
    esac
    sleep 0.1
  done
  fail "$what: test $test does not show its picture ($white white pixels)"
}

# Two pictures of the rectangle, taken apart, differ: the frames reach the screen and count up.
check_counting() {
  local a b
  a=$("$XPROBE" count - "$@")
  for _ in $(seq 20); do
    sleep 0.1
    b=$("$XPROBE" count - "$@")
    [[ "$a" != "$b" ]] && return 0
  done
  fail "the test window's frames do not change on the screen"
}
click() {
  # shellcheck disable=SC2046
  xdotool mousemove $(at "$1" "$2") click 1
}

# The dialog, its list, a test window windowed and full screen, each closed by a key, then Close.
run_vorbel() {
  local way=$1
  shift
  env "$@" "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  find_dialog "$way"
  expect_pixel $((ox + 100)) $((oy + 10)) 000080
  if [[ $way == native ]]; then
    # A drag on the caption moves the dialog: the compositor does, as a Wayland client cannot.
    local was="$ox $oy"
    xdotool mousemove $((ox + 60)) $((oy + 10)) mousedown 1 sleep 0.2 mousemove $((ox + 80)) $((oy + 20)) \
      sleep 0.2 mousemove $((ox + 100)) $((oy + 40)) sleep 0.2 mouseup 1
    sleep 0.3
    find_dialog "$way"
    [[ "$ox $oy" == "$(( ${was% *} + 40 )) $(( ${was#* } + 30 ))" ]] || fail "$way: the dialog went from $was to $ox $oy"
  fi
  # The drop-down list, a popup of the dialog, opens right under the combo box with the current
  # size highlighted.
  click 120 26
  local lx ly
  read -r lx ly <<<"$(at 100 35)"
  expect_pixel "$lx" "$ly" 000080
  xdotool key Escape
  for _ in $(seq 20); do [[ $(pixel "$lx" "$ly") != 000080 ]] && break; sleep 0.1; done
  [[ $(pixel "$lx" "$ly") != 000080 ]] || fail "$way: the list did not close"

  local screen
  screen=$(xdpyinfo | awk '/dimensions:/{print $2}')
  local w=${screen%x*} h=${screen#*x} found="" tests=(0)
  [[ $way == native ]] && tests=(0 1 2 3)
  for test in "${tests[@]}"; do
  click 20 "${radios[$test]}"
  for mode in window full; do
    if [[ $mode == full ]]; then click 20 37; else click 20 25; fi
    sleep 0.3
    click 149 63  # Start
    if [[ $mode == full ]]; then
      # The test window in the list's first mode, 320 x 240, without a caption, over the dialog:
      # natively the compositor scales it to the screen; Xwayland under Weston shows it as it is.
      local white=0
      for _ in $(seq 50); do
        white=$("$XPROBE" count FFFFFF 0 0 "$w" "$h")
        found=$("$XPROBE" find 000080 200 || true)
        (( white > 320 * 180 )) && [[ -z "$found" ]] && break
        sleep 0.1
      done
      (( white > 320 * 180 || test > 1 )) && [[ -z "$found" ]] || fail "$way: no full-screen test window ($white white pixels)"
      if [[ $way == native ]]; then
        check_picture "$test" 0 0 "$w" $((h - 1)) "$way full screen"
        check_counting 0 0 "$w" $((h - 1))
      fi
    else
      # The test window is active: the only active caption is its own, the dialog's is grey.

      for _ in $(seq 50); do
        found=$("$XPROBE" find 000080 200 || true)
        [[ -n "$found" && "${found% *}" != "$((ox + 3)) $((oy + 3))" ]] && break
        sleep 0.1
      done
      [[ -n "$found" && "${found% *}" != "$((ox + 3)) $((oy + 3))" ]] || fail "$way: no test window"
      if [[ $way == native ]]; then
        # The client area: 320 x 240 under the caption.
        local tx ty
        read -r tx ty _ <<<"$found"
        ty=$((ty + $("$XPROBE" down "$((tx + 2))" "$ty") + 1))
        check_picture "$test" "$tx" "$ty" 320 240 "$way windowed"
        check_counting "$tx" "$ty" 320 240
      fi
    fi
    sleep 0.5
    xdotool key q
    for _ in $(seq 50); do
      found=$("$XPROBE" find 000080 200 || true)
      [[ -z "$found" || "${found% *}" == "$((ox + 3)) $((oy + 3))" ]] && break
      sleep 0.1
    done
    [[ -z "$found" || "${found% *}" == "$((ox + 3)) $((oy + 3))" ]] || fail "$way: q did not close the $mode test window"
    kill -0 "$pid" 2>/dev/null || fail "$way: the program ended with its test window"
    expect_pixel $((ox + 10)) $((oy + 30)) C0C0C0  # the dialog shows again
  done
  done
  click 149 83  # Close
  expect_exit "$pid" 0
  pid=""
}

# A short vorbel-bench run; every case valid.
run_bench() {
  local way=$1
  shift
  env "$@" "$BENCH" --test all --mode 320x240x32 --batches 2 --warmup 0 --format json -o "$WORK/$way.json" \
    2>"$WORK/out" || fail "$way: vorbel-bench failed"
  [[ $(grep -c '"valid": true' "$WORK/$way.json") == 4 ]] || fail "$way: not every case is valid: $(cat "$WORK/$way.json")"
}

start_weston xwayland
run_vorbel xwayland -u WAYLAND_DISPLAY DISPLAY="$XWAYLAND"
run_bench xwayland -u WAYLAND_DISPLAY DISPLAY="$XWAYLAND"
grep -q '"video_driver": "x11"' "$WORK/xwayland.json" || fail "xwayland: not SDL's x11 driver"
stop_weston

start_weston native
run_vorbel native -u DISPLAY WAYLAND_DISPLAY="$SOCKET"
run_bench native DISPLAY="$X11_DISPLAY" WAYLAND_DISPLAY="$SOCKET" SDL_VIDEODRIVER=wayland
grep -q '"video_driver": "wayland"' "$WORK/native.json" || fail "native: not SDL's wayland driver"
grep -q '"present_path": "windows: three Wayland shared-memory buffers' "$WORK/native.json" ||
  fail "native: windows not shown through shared memory of ours: $(grep present_path "$WORK/native.json")"
# Shared memory refused: the dialog still shows, through SDL's GL texture framebuffer, said in one line.
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" VORBEL_NO_WL_SHM=1 "$VORBEL" >"$WORK/out" 2>&1 &
pid=$!
find_dialog "native without shared memory"
expect_pixel $((ox + 10)) $((oy + 30)) C0C0C0
click 149 83  # Close
expect_exit "$pid" 0
pid=""
[[ $(wc -l <"$WORK/out") == 1 ]] && grep -q "OpenGL texture framebuffer: shared memory turned off" "$WORK/out" ||
  fail "native without shared memory said: $(cat "$WORK/out")"

# A compositor that stops answering under a running test (stopped) or ends: one line, status 1,
# within the host's five seconds of patience, and the X screen's mode as it was.
lost_compositor() {
  local how=$1 line=$2 rc=0 mode
  mode=$(xrandr | awk '/\*/{print $1; exit}')
  # No window of an earlier run is left on the screen.
  for _ in $(seq 50); do "$XPROBE" find 000080 200 >/dev/null || break; sleep 0.1; done
  env DISPLAY="$X11_DISPLAY" WAYLAND_DISPLAY="$SOCKET" SDL_VIDEODRIVER=wayland "$BENCH" --test sprite --mode 320x240x32 \
    --batches 100000 --warmup 0 --repetitions 1 -q >"$WORK/out" 2>&1 &
  pid=$!
  for _ in $(seq 50); do "$XPROBE" find 000080 200 >/dev/null && break; sleep 0.1; done
  "$XPROBE" find 000080 200 >/dev/null || fail "$how: no test window"
  kill "-$how" "$weston_pid"
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  [[ $how == STOP ]] && kill -CONT "$weston_pid"
  kill -0 "$pid" 2>/dev/null && fail "$how: the program still runs 10 s after the compositor stopped"
  wait "$pid" || rc=$?
  pid=""
  [[ $rc == 1 ]] || fail "$how: exit status $rc, not 1"
  [[ $(wc -l <"$WORK/out") == 1 ]] && grep -q "$line" "$WORK/out" || fail "$how: the program said: $(cat "$WORK/out")"
  [[ $(xrandr | awk '/\*/{print $1; exit}') == "$mode" ]] || fail "$how: the X screen's mode changed"
}
lost_compositor STOP "the Wayland compositor has not answered in 5 s"
# Without EGL, SDL 2.26 makes no Wayland window at all (it gives each an EGL surface, though nothing
# is drawn through it): one line saying why, status 1.
rc=0
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent "$VORBEL" >"$WORK/out" 2>&1 || rc=$?
[[ $rc == 1 ]] || fail "native without EGL: status $rc, not 1"
[[ $(wc -l <"$WORK/out") == 1 ]] && grep -q 'wayland' "$WORK/out" || fail "native without EGL said: $(cat "$WORK/out")"
lost_compositor TERM "the Wayland compositor has gone"
wait "$weston_pid" 2>/dev/null || true
weston_pid=""
echo "wayland: dialog, list, test windows and bench through Xwayland and natively as expected; natively each test's picture through shared memory, GL where it is refused, and a lost compositor ends the program"
