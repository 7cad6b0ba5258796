#!/usr/bin/env bash
# Vorbel on X desktops of other depths than 24, each on an X server of its own: 8 bits PseudoColor
# (windows shown through a colormap of Vorbel's own) and TrueColor (2-3-3), 15, 16 and 30. On each
# the dialog shows its face and its caption in the colours the desktop's pixels give them (the greys
# of 5-6-5 are not those of 8-8-8), its list offers windows at the desktop's depth, and every test
# runs windowed and full screen from it, pictures checked and the mode given back (benchmark.sh).
set -euo pipefail
command -v Xvfb >/dev/null || { echo "no Xvfb: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
here=$(dirname "$0")
source "$here/lib.sh"
server=""
trap 'kill ${server:-} 2>/dev/null || true; cleanup' EXIT

for desktop in "8 3 PseudoColor 8" "8 4 TrueColor 8" "15 4 TrueColor 16" "16 4 TrueColor 16" "30 4 TrueColor 32"; do
  read -r depth cc class bits <<<"$desktop"
  what="$depth-bit $class"
  n=""
  for k in $(seq 150 199); do
    if [[ ! -e /tmp/.X11-unix/X$k && ! -e /tmp/.X$k-lock ]]; then n=$k; break; fi
  done
  [[ -n "$n" ]] || fail "no free X display number"
  Xvfb ":$n" -screen 0 1024x768x"$depth" -cc "$cc" -nolisten tcp >/dev/null 2>&1 &
  server=$!
  export DISPLAY=":$n"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  visual=$(xdpyinfo | awk '/default visual id/{d=$4} /visual id:/{v=$3} /class:/{if (v == d) print $2}')
  [[ $visual == "$class" ]] || fail "no $what server (its default visual is ${visual:-none})"

  # The dialog, in the colours of this desktop's pixels, and its list of windows at its depth.
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  dialog=$(window_id Vorbel)
  read -r dx dy _ _ <<<"$(geometry "$dialog")"
  expect_pixel $((dx + 10)) $((dy + 30)) "$("$XPROBE" shown C0C0C0)"
  expect_pixel $((dx + 100)) $((dy + 10)) "$("$XPROBE" shown 000080)"
  dialog_units "$dialog"
  [[ $("$XPROBE" count 000000 $((dx + $(ux 120))) $((dy + $(uy 20))) $(($(ux 170) - $(ux 120))) 12) -gt 10 ]] ||
    fail "$what: no text in the list of sizes"
  xdotool key Escape
  expect_exit "$pid" 0
  pid=""
  [[ ! -s "$WORK/out" ]] || fail "$what: the program said: $(cat "$WORK/out")"

  # Each test, windowed at the desktop's depth and full screen at 640 x 480 x 32.
  "$here/benchmark.sh" "$VORBEL" "$XPROBE" >"$WORK/tests" 2>&1 || { cat "$WORK/tests" >&2; fail "$what: the tests"; }
  echo "$what: the dialog and the four tests, windowed ($bits bits) and full screen"

  kill "$server"
  wait "$server" 2>/dev/null || true
  server=""
done
echo "depths: 8-bit PseudoColor and TrueColor, 15-, 16- and 30-bit desktops as a 24-bit one"
