#!/usr/bin/env bash
# Full-screen flips on a real X server, by both paths: MIT-SHM images shown as they lie, and (with
# VORBEL_NO_MIT_SHM=1) frames copied into the window framebuffer. Each run says which path it took,
# the fallback says why in one line, and the screen shows the same picture either way: white, with
# the black frame line at the centre. The mode comes back after each.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
BENCH=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
start_mode_helper 640x480
desktop=$(xrandr | awk '/\*/{print $1; exit}')

for path in shm copy; do
  off=""
  [[ $path == copy ]] && off=1
  VORBEL_NO_MIT_SHM=$off "$BENCH" --test text --mode 640x480x32 --fullscreen --repetitions 1 --batches 60 --warmup 0 --format json \
    -o "$WORK/$path.json" 2>"$WORK/$path.err" &
  pid=$!
  # The picture while frames are flipped, once the mode has been taken.
  for _ in $(seq 100); do [[ $(xrandr | awk '/\*/{print $1; exit}') == 640x480 ]] && break; sleep 0.05; done
  sleep 0.5
  white=$("$XPROBE" count FFFFFF 0 0 640 480)
  text=$("$XPROBE" count 000000 260 230 120 20)
  wait "$pid" || fail "$path: vorbel-bench failed: $(cat "$WORK/$path.err")"
  ((white > 640 * 480 / 2)) || fail "$path: the screen is not white ($white white pixels)"
  ((text > 20)) || fail "$path: no black text at the centre"
  [[ $(xrandr | awk '/\*/{print $1; exit}') == "$desktop" ]] || fail "$path: the desktop's mode did not come back"
done
grep -q '"present_path": ".*MIT-SHM images shown with XShmPutImage"' "$WORK/shm.json" || fail "the MIT-SHM path was not taken"
[[ ! -s "$WORK/shm.err" ]] || fail "the MIT-SHM run said: $(cat "$WORK/shm.err")"
grep -q '"present_path": ".*copied into the window framebuffer: MIT-SHM turned off' "$WORK/copy.json" ||
  fail "the copying path does not say why"
[[ $(wc -l <"$WORK/copy.err") == 1 ]] && grep -q "flipping by copying frames" "$WORK/copy.err" ||
  fail "the fallback did not say so in one line: $(cat "$WORK/copy.err")"
echo "flip: MIT-SHM and copied frames show the same picture, and each run says its path"
