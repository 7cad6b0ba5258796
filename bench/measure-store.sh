#!/usr/bin/env bash
# How long the store's commands take and how much a run takes in it: one real run of 16 cases (the
# memory host's four tests in its four window sizes, at the defaults), kept 50 times over with its
# figures moved a little each time, then `results compare` of 5 runs, `results history` over the 50
# and `report` of the 50, each the median of 5 timings; and the SQLite file's size per run.
#   bench/measure-store.sh BUILD_DIR
set -euo pipefail
BENCH=$(realpath "$1/bench/vorbel-bench")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
export VORBEL_STORE=$WORK/results.sqlite

"$BENCH" --host memory -q --no-store --format json -o real.json
python3 - <<'PY'
import json, random
real = json.load(open("real.json"))
random.seed(1)
for i in range(50):
    run = json.loads(json.dumps(real))
    run["uid"] = f"measured-{i}"
    run["context"]["date"] = f"2024-{1 + i // 28:02d}-{1 + i % 28:02d}T10:00:00Z"
    for case in run["cases"]:
        for rep in case["repetitions"]:
            f = random.uniform(0.97, 1.03)
            rep["batches"] = [b * f for b in rep["batches"]]
            rep["median"] *= f
            if "relative" in rep: rep["relative"] *= f
    json.dump(run, open(f"run-{i:02d}.json", "w"))
PY
"$BENCH" results import run-*.json >/dev/null
cases=$(python3 -c 'import json; print(len(json.load(open("real.json"))["cases"]))')
reps=$(python3 -c 'import json; print(len(json.load(open("real.json"))["cases"][0]["repetitions"]))')

# The median of five timings of a command, in seconds.
timed() {
  for _ in 1 2 3 4 5; do
    start=$(date +%s.%N)
    "$@" >/dev/null
    end=$(date +%s.%N)
    echo "$end - $start" | bc
  done | sort -n | sed -n 3p
}
echo "runs of $cases cases, $reps repetitions each"
echo "results compare of 5 runs:  $(timed "$BENCH" results compare 1 11 21 31 41) s"
echo "results history of 50 runs: $(timed "$BENCH" results history) s"
echo "report of 50 runs:          $(timed "$BENCH" report -o report.html) s ($(stat -c %s report.html) bytes)"
echo "results list of 50 runs:    $(timed "$BENCH" results list) s"
bytes=$(stat -c %s results.sqlite)
echo "store: $bytes bytes for 50 runs, $((bytes / 50)) bytes a run ($(stat -c %s real.json) bytes of JSON a run)"
