#!/usr/bin/env bash
# vorbel-bench's results are kept whole or not at all: on a full disk, /dev/full, a closed pipe, a
# frame that cannot be written, or an interruption, the run says so in one line and fails, and an
# earlier file of the same name is left as it was, with nothing half-written beside it.
set -uo pipefail
BENCH=$1
# Standard error is checked line by line: the sanitizer build keeps its summary of suppressions to itself.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
WORK=$(mktemp -d)
disk=$WORK/disk
cleanup() {
  mountpoint -q "$disk" 2>/dev/null && umount "$disk"
  rm -rf "$WORK"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run=(--host memory --test text --mode 320x240x32 --mode 640x480x32 --fullscreen --repetitions 2 --batches 2 --warmup 0 -q)

# Runs vorbel-bench; expects status 1 and one line on standard error.
expect_failure() {
  local what=$1 rc=0
  shift
  "$@" 2>"$WORK/err" || rc=$?
  [[ -n ${VERBOSE:-} ]] && echo "$what: $(cat "$WORK/err")"
  [[ $rc == 1 ]] || fail "$what: status $rc, not 1"
  [[ $(wc -l <"$WORK/err") == 1 ]] || fail "$what: not one line: $(cat "$WORK/err")"
}

# A full disk: a small tmpfs, with an earlier result on it.
mkdir "$disk"
if mount -t tmpfs -o size=64k tmpfs "$disk" 2>/dev/null; then
  echo '{"an": "earlier run"}' >"$disk/r.json"
  cp "$disk/r.json" "$WORK/r.saved"
  head -c 60000 /dev/zero >"$disk/filler" 2>/dev/null
  expect_failure "-o on a full disk" "$BENCH" "${run[@]}" --format json -o "$disk/r.json"
  cmp -s "$disk/r.json" "$WORK/r.saved" || fail "the earlier result was changed on a full disk"
  expect_failure "--svg on a full disk" "$BENCH" "${run[@]}" --svg "$disk/r.svg" -o "$WORK/ok.json"
  [[ ! -e $WORK/ok.json ]] || fail "a failed run wrote its other file"
  rm -f "$disk/filler"
  head -c 62000 /dev/zero >"$disk/filler" 2>/dev/null
  expect_failure "--frames on a full disk" "$BENCH" "${run[@]}" --frames "$disk" -o "$WORK/ok.json"
  [[ ! -e $WORK/ok.json ]] || fail "a run whose frames failed wrote its results"
  leftovers=$(ls -A "$disk" | grep -v -x -e r.json -e filler)
  [[ -z $leftovers ]] || fail "left on the full disk: $leftovers"
  umount "$disk"
else
  echo "mounting a tmpfs was refused: the full disk is not tested"
fi

# Devices and pipes that refuse what is written.
expect_failure "-o /dev/full" "$BENCH" "${run[@]}" -o /dev/full
expect_failure "--svg /dev/full" "$BENCH" "${run[@]}" --svg /dev/full -o /dev/null
expect_failure "standard output on /dev/full" sh -c '"$0" "$@" >/dev/full' "$BENCH" "${run[@]}"
rc=0
( "$BENCH" "${run[@]}" 2>"$WORK/err"; echo $? >"$WORK/rc" ) | true
[[ $(cat "$WORK/rc") == 1 ]] || fail "a closed pipe: status $(cat "$WORK/rc"), not 1"
[[ $(wc -l <"$WORK/err") == 1 ]] || fail "a closed pipe: not one line: $(cat "$WORK/err")"

# Interrupted mid-run: nothing new, the earlier files untouched, no temporary left.
mkdir "$WORK/keep" "$WORK/keep/frames"
echo '{"an": "earlier run"}' >"$WORK/keep/r.json"
echo '<svg/>' >"$WORK/keep/r.svg"
cp "$WORK/keep/r.json" "$WORK/r.saved"
for sig in INT TERM; do
  ( trap - INT; exec "$BENCH" --host memory --fullscreen --mode 1024x768x32 --repetitions 50 --batches 20 -q \
      --format json -o "$WORK/keep/r.json" --svg "$WORK/keep/r.svg" --frames "$WORK/keep/frames" ) 2>"$WORK/err" &
  pid=$!
  # Until a repetition runs: on a busy machine the probe before the first one can take a while.
  children=""
  for _ in $(seq 300); do
    children=$(pgrep -P "$pid" || true)
    [[ -z $children ]] || break
    sleep 0.1
  done
  [[ -n $children ]] || fail "SIG$sig: no repetition running after 30 s"
  sleep 0.3
  kill -"$sig" "$pid"
  rc=0
  wait "$pid" || rc=$?
  [[ $rc != 0 ]] || fail "SIG$sig: the interrupted run ended with status 0"
  cmp -s "$WORK/keep/r.json" "$WORK/r.saved" || fail "SIG$sig: the earlier result was replaced"
  [[ $(cat "$WORK/keep/r.svg") == "<svg/>" ]] || fail "SIG$sig: the earlier chart was replaced"
  [[ $(ls -A "$WORK/keep" | tr '\n' ' ') == "frames r.json r.svg " ]] || fail "SIG$sig: left behind: $(ls -A "$WORK/keep")"
  [[ -z $(ls -A "$WORK/keep/frames") ]] || fail "SIG$sig: frames left behind: $(ls -A "$WORK/keep/frames")"
  for child in $children; do
    for _ in $(seq 50); do kill -0 "$child" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$child" 2>/dev/null && fail "SIG$sig: a repetition outlived the run"
  done
done

# A complete run replaces the earlier files, and its frames have names without spaces.
"$BENCH" "${run[@]}" --format json -o "$WORK/keep/r.json" --svg "$WORK/keep/r.svg" --frames "$WORK/keep/frames" ||
  fail "a good run failed"
grep -q '"schema"' "$WORK/keep/r.json" || fail "the good run's JSON did not replace the earlier one"
[[ $(ls "$WORK/keep/frames" | tr '\n' ' ') == "text-320x240x32-fullscreen.png text-640x480x32-fullscreen.png " ]] ||
  fail "frames: $(ls -A "$WORK/keep/frames")"
size=$(stat -c %s "$WORK/keep/frames/text-640x480x32-fullscreen.png")
((size < 20000)) || fail "a 640x480 frame of white and a line of text takes $size bytes: not compressed"
[[ $(ls -A "$WORK/keep" | tr '\n' ' ') == "frames r.json r.svg " ]] || fail "left behind: $(ls -A "$WORK/keep")"

((failures == 0)) || exit 1
echo "vorbel-bench: results kept whole or not at all"
