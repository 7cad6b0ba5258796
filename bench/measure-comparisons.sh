#!/usr/bin/env bash
# How often comparisons call a change: REPEATS comparisons of a run with a later run of the same
# binary (A/A), and REPEATS comparisons with the test build whose sprite test is 10 % slower (A/B),
# each once with --compare and a file, once with --against, the two programs' processes in turn.
# Two more ways, asked for by name, are Google Benchmark's compare.py (Debian's libbenchmark-tools)
# on --format gbench: gbench runs the two side by side, gbench-after one after the other; a case is
# changed where its rank test on the wall times gives p < 0.05.
# Usage: [WAYS="--compare --against gbench gbench-after"] bench/measure-comparisons.sh BUILD_DIR [REPEATS]
#        [vorbel-bench options...]
set -euo pipefail
build=$1
repeats=${2:-5}
shift $(( $# >= 2 ? 2 : 1 ))
options=("$@")
((${#options[@]})) || options=(--host memory --fullscreen --mode 640x480x8 --mode 640x480x16 --mode 640x480x32)
bench=$build/bench/vorbel-bench
slower=$build/bench/vorbel-bench-slower-sprite
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

changed() {  # cases called faster or slower in a CSV, as "name" lines
  awk -F, 'NR > 1 && ($NF == "faster" || $NF == "slower") {print $1}' "$1"
}

echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)"
declare -A aa_cases aa_flagged ab_sprite ab_sprite_flagged ab_other_flagged
tally() {  # WAY AA.csv AB.csv
  local way=$1 aa=$2 ab=$3 n f s sf of
  n=$(($(wc -l <"$aa") - 1))
  f=$(changed "$aa" | wc -l)
  s=$(grep -c '^"sprite' "$ab" || true)
  sf=$(changed "$ab" | grep -c '^"sprite' || true)
  of=$(changed "$ab" | grep -vc '^"sprite' || true)
  aa_cases[$way]=$((${aa_cases[$way]:-0} + n)) aa_flagged[$way]=$((${aa_flagged[$way]:-0} + f))
  ab_sprite[$way]=$((${ab_sprite[$way]:-0} + s)) ab_sprite_flagged[$way]=$((${ab_sprite_flagged[$way]:-0} + sf))
  ab_other_flagged[$way]=$((${ab_other_flagged[$way]:-0} + of))
  echo "repeat $i, $way: A/A $f of $n cases changed; A/B $sf of $s sprite cases changed, $of others changed"
  changed "$aa" | sed 's/^/  A\/A: /'
  awk -F, '/^"sprite/ {printf "  A/B: %s x%.3f p %.3f spread %.1f %%: %s\n", $1, $21, $24, 100 * $10, $NF}' "$ab"
  changed "$ab" | grep -v '^"sprite' | sed 's/^/  A\/B: /' || true
}
# compare.py on two gbench files as the CSV of a comparison: the columns tally() reads (case, spread,
# ratio of the rates, p, change); changed where p < 0.05.
gbench_csv() {  # BEFORE.json NOW.json OUT.csv
  /usr/bin/python3 /usr/share/benchmark/compare.py -d "$work/dump" benchmarks "$1" "$2" >/dev/null
  /usr/bin/python3 - "$work/dump" "$1" "$2" >"$3" <<'PY'
import json, statistics, sys
dump, before, now = (json.load(open(f)) for f in sys.argv[1:])
def times(run, name):
    return [b["real_time"] for b in run["benchmarks"] if b["run_name"] == name and b["run_type"] == "iteration"]
print("case" + ",x" * 25)
for b in dump:
    p = (b.get("utest") or {}).get("time_pvalue")
    if p is None:
        continue
    a, t = times(before, b["name"]), times(now, b["name"])
    ratio = statistics.mean(a) / statistics.mean(t)
    change = ("faster" if ratio > 1 else "slower") if p < 0.05 else "no change"
    cells = [""] * 26
    cells[0], cells[9], cells[20], cells[23], cells[25] = (
        '"' + b["name"] + '"', str(statistics.stdev(t) / statistics.mean(t)), str(ratio), str(p), change)
    print(",".join(cells))
PY
}
read -ra ways <<<"${WAYS:---compare --against}"
for ((i = 1; i <= repeats; ++i)); do
  for way in "${ways[@]}"; do
    if [[ $way == gbench || $way == gbench-after ]]; then
      gb=("${options[@]}" -q --format gbench)
      for pair in "aa $bench" "ab $slower"; do
        read -r kind other <<<"$pair"
        if [[ $way == gbench ]]; then
          "$bench" "${gb[@]}" -o "$work/before.json" &
          "$other" "${gb[@]}" -o "$work/now.json"
          wait $!
        else
          "$bench" "${gb[@]}" -o "$work/before.json"
          "$other" "${gb[@]}" -o "$work/now.json"
        fi
        gbench_csv "$work/before.json" "$work/now.json" "$work/$kind.csv"
      done
    elif [[ $way == --compare ]]; then
      "$bench" "${options[@]}" -q --format json -o "$work/base.json"
      "$bench" "${options[@]}" -q --format csv --compare "$work/base.json" -o "$work/aa.csv"
      "$slower" "${options[@]}" -q --format csv --compare "$work/base.json" -o "$work/ab.csv"
    else
      "$bench" "${options[@]}" -q --format csv --against "$bench" -o "$work/aa.csv"
      "$slower" "${options[@]}" -q --format csv --against "$bench" -o "$work/ab.csv"
    fi
    tally "$way" "$work/aa.csv" "$work/ab.csv"
  done
done
for way in "${ways[@]}"; do
  echo "$way: A/A: ${aa_flagged[$way]} of ${aa_cases[$way]} cases called changed"
  echo "$way: A/B: ${ab_sprite_flagged[$way]} of ${ab_sprite[$way]} slowed cases called changed;" \
    "${ab_other_flagged[$way]} other cases called changed"
done
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
