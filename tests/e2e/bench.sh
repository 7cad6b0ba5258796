#!/usr/bin/env bash
# vorbel-bench on a real X server: a short windowed run as JSON, a comparison with it, one with a
# run of the memory host (not comparable), a full-screen run that keeps its last frame and gives the
# mode back, and bad input refused with status 2.
set -euo pipefail
[[ -n "${DISPLAY:-}" ]] || { echo "no DISPLAY: skipped"; exit 77; }
WORK=$(mktemp -d)
BENCH=$1
XPROBE=$2
source "$(dirname "$0")/lib.sh"
start_mode_helper 320x240 640x480
desktop=$(xrandr | awk '/\*/{print $1; exit}')

"$BENCH" --test text --mode 320x240x32 --repetitions 2 --batches 2 --warmup 0 --format json -o "$WORK/a.json"
grep -q '"name": "text 320x240x32 window"' "$WORK/a.json" || fail "no case in the JSON"
grep -q '"video_driver": "x11"' "$WORK/a.json" || fail "the video driver is not recorded"
"$BENCH" --test text --mode 320x240x32 --repetitions 2 --batches 2 --warmup 0 --format csv --compare "$WORK/a.json" >"$WORK/b.csv"
[[ $(wc -l <"$WORK/b.csv") == 2 ]] || fail "the CSV has not one case"
grep -q -E ",too few repetitions for p < 0.01: needs [0-9]+$" "$WORK/b.csv" || fail "no comparison in the CSV"
# A run of the memory host is not set against one on the X server.
"$BENCH" --host memory --test text --mode 320x240x32 --repetitions 2 --batches 2 --warmup 0 -q --format json -o "$WORK/m.json"
"$BENCH" --test text --mode 320x240x32 --repetitions 2 --batches 2 --warmup 0 -q --format csv --compare "$WORK/m.json" >"$WORK/m.csv"
grep -q -E ',"?not comparable: host(, | and )video driver' "$WORK/m.csv" || fail "a memory-host run compared: $(cat "$WORK/m.csv")"

"$BENCH" --test sprite --mode 640x480x32 --fullscreen --repetitions 1 --batches 2 --warmup 0 --frames "$WORK" --svg "$WORK/c.svg" >"$WORK/c.txt"
[[ -s "$WORK/sprite-640x480x32-fullscreen.png" ]] || fail "no frame kept"
grep -q '<svg' "$WORK/c.svg" || fail "no chart"
[[ $(xrandr | awk '/\*/{print $1; exit}') == "$desktop" ]] || fail "the desktop's mode did not come back"

for bad in "--mode 13x7x9" "--test paint" "--fullscreen --mode 1000x1000x32" "-o $WORK/missing/x.json" "--compare $WORK/b.csv"; do
  rc=0
  # shellcheck disable=SC2086
  "$BENCH" $bad --batches 1 --warmup 0 >"$WORK/out" 2>"$WORK/err" || rc=$?
  [[ $rc == 2 ]] || fail "'$bad' gave status $rc, not 2"
  [[ $(wc -l <"$WORK/err") == 1 ]] || fail "'$bad' said more than one line: $(cat "$WORK/err")"
  [[ ! -s "$WORK/out" ]] || fail "'$bad' ran anyway"
done
"$BENCH" --version | grep -q '^SDL ' || fail "no SDL version"
echo "vorbel-bench: runs, compares, keeps frames and refuses bad input as expected"
