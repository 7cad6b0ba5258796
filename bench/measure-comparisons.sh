#!/usr/bin/env bash
# How often --compare calls a change: REPEATS comparisons of a run with a later run of the same
# binary (A/A), and REPEATS comparisons with the test build whose sprite test is 10 % slower (A/B).
# Usage: bench/measure-comparisons.sh BUILD_DIR [REPEATS] [vorbel-bench options...]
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
aa_cases=0 aa_flagged=0 ab_sprite=0 ab_sprite_flagged=0 ab_other_flagged=0
for ((i = 1; i <= repeats; ++i)); do
  "$bench" "${options[@]}" -q --format json -o "$work/base.json"
  "$bench" "${options[@]}" -q --format csv --compare "$work/base.json" -o "$work/aa.csv"
  "$slower" "${options[@]}" -q --format csv --compare "$work/base.json" -o "$work/ab.csv"
  n=$(($(wc -l <"$work/aa.csv") - 1))
  f=$(changed "$work/aa.csv" | wc -l)
  aa_cases=$((aa_cases + n)) aa_flagged=$((aa_flagged + f))
  s=$(grep -c '^"sprite' "$work/ab.csv" || true)
  sf=$(changed "$work/ab.csv" | grep -c '^"sprite' || true)
  of=$(changed "$work/ab.csv" | grep -vc '^"sprite' || true)
  ab_sprite=$((ab_sprite + s)) ab_sprite_flagged=$((ab_sprite_flagged + sf)) ab_other_flagged=$((ab_other_flagged + of))
  echo "repeat $i: A/A $f of $n cases changed; A/B $sf of $s sprite cases changed, $of others changed"
  changed "$work/aa.csv" | sed 's/^/  A\/A: /'
  awk -F, '/^"sprite/ {printf "  A/B: %s x%.3f p %.3f spread %.1f %%: %s\n", $1, $20, $23, 100 * $10, $NF}' "$work/ab.csv"
  changed "$work/ab.csv" | grep -v '^"sprite' | sed 's/^/  A\/B: /' || true
done
echo "A/A: $aa_flagged of $aa_cases cases called changed"
echo "A/B: $ab_sprite_flagged of $ab_sprite slowed cases called changed; $ab_other_flagged other cases called changed"
echo "load average at the end: $(cut -d' ' -f1-3 /proc/loadavg)"
