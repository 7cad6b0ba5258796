#!/usr/bin/env bash
# The dialog follows the desktop's font resolution (Xft.dpi): as readable at 192 DPI as at 96.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
VORBEL=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
trap 'xrdb -remove 2>/dev/null || true; cleanup' EXIT
# The server forgets its resources when its last client goes: a helper stays connected meanwhile.
start_mode_helper 640x480

size_at() {
  echo "Xft.dpi: $1" | xrdb -nocpp -merge
  "$VORBEL" >"$WORK/out" 2>&1 &
  pid=$!
  local id
  id=$(window_id Vorbel)
  geometry "$id" | awk '{print $3, $4}'
  xdotool key Escape
  expect_exit $pid 0
  pid=""
}
read -r w96 h96 <<<"$(size_at 96)"
read -r w192 h192 <<<"$(size_at 192)"
(( w192 * 10 >= w96 * 18 && w192 * 10 <= w96 * 22 )) || fail "width $w96 at 96 DPI, $w192 at 192"
(( h192 * 10 >= h96 * 18 && h192 * 10 <= h96 * 22 )) || fail "height $h96 at 96 DPI, $h192 at 192"
echo "dpi: the dialog is $w96 x $h96 at 96 DPI and $w192 x $h192 at 192"
