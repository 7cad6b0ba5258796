#!/usr/bin/env bash
# What a run runs and where it writes: --list prints the cases that --test (a list) and --filter
# leave, and a run runs those; -o - is standard output; one run shows the table and writes --json,
# --csv and --gbench files; the table on a terminal is coloured only without NO_COLOR, never in a
# pipe; the progress line says "estimating" until it can; --version names every library.
set -uo pipefail
BENCH=$1
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK" || exit 1
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pick=(--host memory --fullscreen --mode 320x240x32 --mode 320x240x16 --test sprite,text --filter 'x32|text 320x240x16')
run=(--repetitions 1 --batches 1 --warmup 0 -q)

"$BENCH" "${pick[@]}" --list >list 2>err || fail "--list: $(cat err)"
expected="text 320x240x32 full screen
text 320x240x16 full screen
sprite 320x240x32 full screen"
[[ $(cat list) == "$expected" ]] || fail "--list printed: $(cat list)"
"$BENCH" "${pick[@]}" "${run[@]}" --json run.json --csv run.csv --gbench run.gbench.json >table 2>err ||
  fail "a run with three files: $(cat err)"
/usr/bin/python3 - run.json run.csv run.gbench.json table list <<'PY' || fail "the files of one run"
import csv, json, sys
listed = open(sys.argv[5]).read().splitlines()
run = json.load(open(sys.argv[1]))
assert [c["name"] for c in run["cases"]] == listed, "the JSON's cases are not those --list printed"
rows = list(csv.DictReader(open(sys.argv[2])))
assert [r["case"] for r in rows] == listed, rows
names = {b["run_name"] for b in json.load(open(sys.argv[3]))["benchmarks"]}
assert names == {"text/320x240x32/fullscreen", "text/320x240x16/fullscreen", "sprite/320x240x32/fullscreen"}, names
table = open(sys.argv[4]).read()
assert table.startswith("host memory") and all(name in table for name in listed), table
PY
"$BENCH" "${pick[@]}" "${run[@]}" -o - >out 2>err || fail "-o -: $(cat err)"
grep -q "^sprite 320x240x32 full screen " out || fail "-o - wrote no table to standard output"
"$BENCH" "${pick[@]}" "${run[@]}" -o table.txt --json - >out 2>err || fail "--json -: $(cat err)"
/usr/bin/python3 -c 'import json, sys; json.load(open(sys.argv[1]))' out || fail "--json - wrote no JSON to standard output"
grep -q "^sprite 320x240x32 full screen " table.txt || fail "-o FILE beside --json -"
[[ ! -e - ]] || fail "a file named - was written"

# Colour: never in a pipe, and on a terminal never with NO_COLOR set.
grep -q $'\033' table out && fail "terminal colours in a pipe"
if command -v script >/dev/null; then
  NO_COLOR=1 script -qec "'$BENCH' ${pick[*]} --filter x32 ${run[*]}" /dev/null >tty 2>&1
  grep -q $'\033\\[3' tty && fail "colour with NO_COLOR set: $(cat -v tty)"
  # The progress line, on a terminal: "estimating" before the first batch, then the time left.
  script -qec "'$BENCH' --host memory --fullscreen --mode 320x240x32 --test text --repetitions 1 --batches 3 --warmup 0 -o /dev/null" \
    /dev/null >tty 2>&1
  grep -q "case 1 of 1 (text 320x240x32 full screen): estimating" tty || fail "no estimating: $(cat -v tty)"
  grep -q "s left" tty || fail "no time left: $(cat -v tty)"
fi
versions=$("$BENCH" --version)
for library in SDL SDL_ttf FreeType fontconfig libpng libX11 libXrandr libXext; do
  grep -q -E "^$library [0-9]+\.[0-9]+" <<<"$versions" || fail "--version names no $library: $versions"
done
((failures == 0)) || exit 1
echo "vorbel-bench: runs what --list lists, writes the table and files in one run, colours only a terminal"
