#!/usr/bin/env bash
# How often `results history` calls a change: RUNS runs of one binary kept one after another (A/A:
# every change called is a false one), then RUNS/2 runs of the binary and RUNS/2 of the test build
# whose sprite test is 10 % slower (A/B: the sprite cases should change once, at the first slower
# run, and nothing else). The cases of bench/measure-comparisons.sh, at the defaults.
#   bench/measure-history.sh BUILD_DIR [RUNS] [vorbel-bench options...]
set -euo pipefail
build=$1
runs=${2:-20}
shift $(( $# >= 2 ? 2 : 1 ))
options=("$@")
((${#options[@]})) || options=(--host memory --fullscreen --mode 640x480x8 --mode 640x480x16 --mode 640x480x32)
bench=$(realpath "$build/bench/vorbel-bench")
slower=$(realpath "$build/bench/vorbel-bench-slower-sprite")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
for ((i = 1; i <= runs; ++i)); do "$bench" "${options[@]}" -q --store "$work/aa.sqlite" --label aa -o /dev/null; done
for ((i = 1; i <= runs; ++i)); do
  program=$bench
  ((i > runs / 2)) && program=$slower
  "$program" "${options[@]}" -q --store "$work/ab.sqlite" --label ab -o /dev/null
done
"$bench" results history --store "$work/aa.sqlite" >"$work/aa.txt"
"$bench" results history --store "$work/ab.sqlite" >"$work/ab.txt"
# A change is a line marked "=>", under its case's heading.
calls() { awk '/^[a-z]/ {name = $1 " " $2 " " $3} /^  =>/ {print name ": run " $3 " " $NF}' "$1"; }
echo "A/A, $runs runs of $(grep -c '^[a-z]' "$work/aa.txt") cases: $(calls "$work/aa.txt" | wc -l) changes called"
calls "$work/aa.txt" | sed 's/^/  /'
echo "A/B, $((runs / 2)) runs then $((runs - runs / 2)) with the sprite test 10 % slower: $(calls "$work/ab.txt" | wc -l) changes called"
calls "$work/ab.txt" | sed 's/^/  /'
grep -A$((runs / 2 + 1)) '^sprite' "$work/ab.txt" | grep -E "run +$((runs / 2 + 1)) " | sed 's/^/  at the step: /'
