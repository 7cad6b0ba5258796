#!/usr/bin/env bash
# Vorbel under a Wayland compositor: Weston with its x11 backend, in a window that covers the tests'
# X server (Weston's headless backend has no seat, on which SDL 2.26's Wayland driver crashes). Input
# goes into Weston's window with xdotool; screenshots are of the X server's root. Once through
# Xwayland (weston --xwayland, SDL's x11 driver) and once natively (SDL's wayland driver): the
# dialog shows, its drop-down list opens under the combo box, Start opens a test window, windowed
# and full screen, that a key closes, Close ends the program with status 0, and a vorbel-bench run
# has only valid cases. Natively also: a drag on the caption moves the dialog (the compositor
# does), and a start that cannot show a window says why and ends non-zero.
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
  local w=${screen%x*} h=${screen#*x} found=""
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
      (( white > 320 * 180 )) && [[ -z "$found" ]] || fail "$way: no full-screen test window ($white white pixels)"
    else
      # The test window is active: the only active caption is its own, the dialog's is grey.

      for _ in $(seq 50); do
        found=$("$XPROBE" find 000080 200 || true)
        [[ -n "$found" && "${found% *}" != "$((ox + 3)) $((oy + 3))" ]] && break
        sleep 0.1
      done
      [[ -n "$found" && "${found% *}" != "$((ox + 3)) $((oy + 3))" ]] || fail "$way: no test window"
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
# A desktop whose windows cannot show pixels (no EGL driver here): one line saying why, status 1.
rc=0
env -u DISPLAY WAYLAND_DISPLAY="$SOCKET" __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent "$VORBEL" >"$WORK/out" 2>&1 || rc=$?
[[ $rc == 1 ]] || fail "native without EGL: status $rc, not 1"
[[ $(wc -l <"$WORK/out") == 1 ]] && grep -q 'wayland' "$WORK/out" || fail "native without EGL said: $(cat "$WORK/out")"
stop_weston
echo "wayland: dialog, list, test windows and bench through Xwayland and natively as expected"
