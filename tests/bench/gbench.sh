#!/usr/bin/env bash
# vorbel-bench's --format gbench is read by Google Benchmark's own compare.py (Debian's
# libbenchmark-tools): two runs compared case by case, every batch a repetition.
set -euo pipefail
BENCH=$1
# Standard error is checked line by line: the sanitizer build keeps its summary of suppressions to itself.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
COMPARE=${COMPARE_PY:-/usr/share/benchmark/compare.py}
[[ -f $COMPARE ]] || { echo "FAIL: no $COMPARE (Debian's libbenchmark-tools)"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
run=(--host memory --fullscreen --mode 320x240x8 --mode 320x240x32 --repetitions 2 --batches 5 --warmup 1 -q --format gbench)
"$BENCH" "${run[@]}" -o "$WORK/a.json"
"$BENCH" "${run[@]}" --test sprite -o "$WORK/b.json"
/usr/bin/python3 "$COMPARE" benchmarks "$WORK/a.json" "$WORK/b.json" >"$WORK/out" 2>&1 || {
  cat "$WORK/out"
  echo "FAIL: compare.py could not read the files"
  exit 1
}
for name in sprite/320x240x8/fullscreen sprite/320x240x32/fullscreen sprite/320x240x32/fullscreen_pvalue \
            sprite/320x240x8/fullscreen_median; do
  grep -q "$name " "$WORK/out" || { cat "$WORK/out"; echo "FAIL: compare.py shows no $name"; exit 1; }
done
grep -q "Repetitions: 10 vs 10" "$WORK/out" || { cat "$WORK/out"; echo "FAIL: not every batch a repetition"; exit 1; }
echo "vorbel-bench: Google Benchmark's compare.py reads --format gbench"
