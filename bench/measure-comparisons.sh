#!/usr/bin/env bash
# How often comparisons call a change: REPEATS comparisons of a run with a later run of the same
# binary (A/A), and REPEATS comparisons with the test build whose sprite test is 10 % slower (A/B),
# each once with --compare and a file, once with --against, the two programs' processes in turn.
# Usage: [WAYS="--compare --against"] bench/measure-comparisons.sh BUILD_DIR [REPEATS] [vorbel-bench options...]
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
  awk -F, '/^"sprite/ {printf "  A/B: %s x%.3f p %.3f spread %.1f %%: %s\n", $1, $20, $23, 100 * $10, $NF}' "$ab"
  changed "$ab" | grep -v '^"sprite' | sed 's/^/  A\/B: /' || true
}
read -ra ways <<<"${WAYS:---compare --against}"
for ((i = 1; i <= repeats; ++i)); do
  for way in "${ways[@]}"; do
    if [[ $way == --compare ]]; then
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
