#!/usr/bin/env bash
# vorbel-bench's --format gbench as Google Benchmark's own compare.py (Debian's libbenchmark-tools)
# reads it: a repetition per process, its frames the iterations, times per frame in nanoseconds, the
# CPU time measured, the machine's clock and caches; the aggregates as Google Benchmark writes them.
# Then what compare.py makes of it, unless only the format is asked for (the sanitizer build):
#   A/A: two runs of this build side by side, REPEATS times (8): the cases compare.py finds changed
#        (p < 0.05) are at most 1 in 20, or so few more that a rate of 1 in 20 often gives as many
#        (see "allowed" below: a strict count would fail a sound format one run in ten, more on a
#        busy machine);
#   A/B: a run of this build beside one of the test build whose sprite test is 10 % slower, until
#        the sprite case is found slower in two pairs, six pairs at most (a shared machine sometimes
#        slows one of two runs throughout, enough to hide half the change: 1 pair in 49 on a quiet
#        machine, 2 of 3 once in a noisy minute of CI's two cores).
# Each pair runs side by side so that both runs meet the same moments of a shared machine: two runs
# one after the other also differ by how the machine's load moved between them, which compare.py
# rightly reports and which says nothing of the format.
# Usage: gbench.sh BENCH SLOWER [format|statistics] [REPEATS]
# (bench/measure-comparisons.sh measures the same at length, and one run after the other.)
set -euo pipefail
BENCH=$1
SLOWER=$2
WHAT=${3:-statistics}
REPEATS=${4:-8}
AB_WANTED=2
AB_MOST=6
# Standard error is checked line by line: the sanitizer build keeps its summary of suppressions to itself.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
COMPARE=${COMPARE_PY:-/usr/share/benchmark/compare.py}
[[ -f $COMPARE ]] || { echo "FAIL: no $COMPARE (Debian's libbenchmark-tools)"; exit 1; }
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
run=(--host memory --test all --fullscreen --mode 640x480x32 --repetitions 8 --batches 10 --warmup 1 -q --format gbench)

# Two runs side by side: PROGRAM_A FILE_A PROGRAM_B FILE_B.
pair() {
  "$1" "${run[@]}" -o "$2" 2>/dev/null &
  local first=$!
  "$3" "${run[@]}" -o "$4" 2>/dev/null || { echo "FAIL: $3 did not run"; exit 1; }
  wait "$first" || { echo "FAIL: $1 did not run"; exit 1; }
}
# compare.py on two files, its comparison kept as JSON in OUT (and as text in OUT.txt).
compared() {
  /usr/bin/python3 "$COMPARE" --no-color -d "$3" benchmarks "$1" "$2" >"$3.txt" 2>&1 || {
    cat "$3.txt"
    echo "FAIL: compare.py could not read $1 and $2"
    exit 1
  }
}

pair "$BENCH" "$WORK/a1.json" "$BENCH" "$WORK/b1.json"
compared "$WORK/a1.json" "$WORK/b1.json" "$WORK/aa1"
for name in sprite/640x480x32/fullscreen sprite/640x480x32/fullscreen_pvalue sprite/640x480x32/fullscreen_median \
            text/640x480x32/fullscreen_cv; do
  grep -q "^$name " "$WORK/aa1.txt" || { cat "$WORK/aa1.txt"; echo "FAIL: compare.py shows no $name"; exit 1; }
done
grep -q "Repetitions: 8 vs 8" "$WORK/aa1.txt" || { cat "$WORK/aa1.txt"; echo "FAIL: not a repetition a process"; exit 1; }
/usr/bin/python3 - "$WORK/a1.json" <<'PY' || exit 1
import glob, json, statistics, sys
run = json.load(open(sys.argv[1]))
ctx = run["context"]
def check(ok, what):
    if not ok:
        print("FAIL:", what)
        sys.exit(1)
cpuinfo = open("/proc/cpuinfo").read()
check(ctx["mhz_per_cpu"] > 0 or "cpu MHz" not in cpuinfo, f"mhz_per_cpu {ctx['mhz_per_cpu']}")
indexes = glob.glob("/sys/devices/system/cpu/cpu0/cache/index*")
check(len(ctx["caches"]) == len(indexes), f"{len(ctx['caches'])} caches, the machine has {len(indexes)}")
for c in ctx["caches"]:
    check(c["type"] in ("Data", "Instruction", "Unified") and c["level"] >= 1 and c["size"] >= 1024
          and c["num_sharing"] >= 1, f"a cache: {c}")
by = {}
for b in run["benchmarks"]:
    by.setdefault(b["run_name"], []).append(b)
check(len(by) == 4, f"{len(by)} cases")
for name, entries in by.items():
    runs = [b for b in entries if b["run_type"] == "iteration"]
    aggregates = [b for b in entries if b["run_type"] == "aggregate"]
    check([b["repetition_index"] for b in runs] == list(range(8)), f"{name}: the repetitions")
    for b in runs:
        check(b["time_unit"] == "ns" and b["iterations"] == 1000 and b["repetitions"] == 8, f"{name}: {b}")
        # One thread draws: its CPU time is measured and is at most the wall time, but for the
        # system calls that read the CPU clock just outside the wall clock's interval (100 ns a frame).
        check(0 < b["cpu_time"] <= 1.01 * b["real_time"] + 100, f"{name}: CPU {b['cpu_time']} ns, wall {b['real_time']} ns")
    check(any(b["cpu_time"] != b["real_time"] for b in runs), f"{name}: the CPU time is the wall time")
    check([b["aggregate_name"] for b in aggregates] == ["mean", "median", "stddev", "cv"], f"{name}: aggregates")
    for key in ("real_time", "cpu_time"):
        values = [b[key] for b in runs]
        expected = {"mean": statistics.mean(values), "median": statistics.median(values),
                    "stddev": statistics.stdev(values), "cv": statistics.stdev(values) / statistics.mean(values)}
        for b in aggregates:
            check(abs(b[key] - expected[b["aggregate_name"]]) <= 1e-9 * abs(expected[b["aggregate_name"]]) + 1e-12,
                  f"{name}: {b['aggregate_name']} of {key}")
            check(b["iterations"] == 8 and b["aggregate_unit"] == ("percentage" if b["aggregate_name"] == "cv" else "time"),
                  f"{name}: {b}")
PY
[[ $WHAT == statistics ]] || { echo "vorbel-bench: Google Benchmark's compare.py reads --format gbench"; exit 0; }

for ((i = 2; i <= REPEATS; ++i)); do
  pair "$BENCH" "$WORK/a$i.json" "$BENCH" "$WORK/b$i.json"
  compared "$WORK/a$i.json" "$WORK/b$i.json" "$WORK/aa$i"
done
# Whether pair I found the sprite case slower (p < 0.05 and a longer frame).
found_in() {
  /usr/bin/python3 - "$WORK" "$1" <<'PY'
import json, statistics, sys
work, i = sys.argv[1], sys.argv[2]
def mean(path, case):
    return statistics.mean(b["real_time"] for b in json.load(open(path))["benchmarks"]
                           if b["run_name"] == case and b["run_type"] == "iteration")
hits = [b["name"] for b in json.load(open(f"{work}/ab{i}"))
        if b["name"].startswith("sprite") and (b.get("utest") or {}).get("time_pvalue") is not None
        and b["utest"]["time_pvalue"] < 0.05 and mean(f"{work}/s{i}.json", b["name"]) > mean(f"{work}/c{i}.json", b["name"])]
sys.exit(0 if hits else 1)
PY
}
ab_pairs=0
ab_found=0
while (( ab_found < AB_WANTED && ab_pairs < AB_MOST )); do
  ab_pairs=$((ab_pairs + 1))
  pair "$BENCH" "$WORK/c$ab_pairs.json" "$SLOWER" "$WORK/s$ab_pairs.json"
  compared "$WORK/c$ab_pairs.json" "$WORK/s$ab_pairs.json" "$WORK/ab$ab_pairs"
  if found_in "$ab_pairs"; then ab_found=$((ab_found + 1)); fi
done
/usr/bin/python3 - "$WORK" "$REPEATS" "$ab_pairs" "$AB_WANTED" <<'PY'
import json, statistics, sys
from scipy.stats import binom
work, repeats, ab_repeats, wanted = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
def pvalues(kind, i):
    return {b["name"]: b["utest"]["time_pvalue"] for b in json.load(open(f"{work}/{kind}{i}"))
            if (b.get("utest") or {}).get("time_pvalue") is not None}
def mean(path, case):
    return statistics.mean(b["real_time"] for b in json.load(open(path))["benchmarks"]
                           if b["run_name"] == case and b["run_type"] == "iteration")
changed = [(i, n, p) for i in range(1, repeats + 1) for n, p in pvalues("aa", i).items() if p < 0.05]
cases = sum(len(pvalues("aa", i)) for i in range(1, repeats + 1))
# At most 1 in 20, or a count that a rate of 1 in 20 reaches more than one time in twenty: 4 of 32
# (5 or more, one time in fifty). Batches taken for repetitions (this format's first way) gave 9 of
# 40 here, side by side.
allowed = next(k for k in range(cases + 1) if binom.sf(k, cases, 0.05) < 0.05)
print(f"A/A: {len(changed)} of {cases} cases with p < 0.05 (1 in 20 is {cases / 20:g}; more than {allowed} fails)",
      " ".join(f"{n} p {p:.3f}" for _, n, p in changed))
found, missed, others = 0, [], []
for i in range(1, ab_repeats + 1):
    for n, p in pvalues("ab", i).items():
        if not n.startswith("sprite"):
            others += [f"{n} p {p:.3f}"] if p < 0.05 else []
        elif p < 0.05 and mean(f"{work}/s{i}.json", n) > mean(f"{work}/c{i}.json", n):
            found += 1
        else:
            missed.append(f"{n} p {p:.3f}")
print(f"A/B: {found} of {ab_repeats} slowed sprite cases found slower;",
      f"{len(others)} of {3 * ab_repeats} other cases with p < 0.05", " ".join(others))
if len(changed) > allowed or found < wanted:
    print("FAIL:", "A/A finds changes between runs of one build" if len(changed) > allowed else "",
          "A/B missed " + " ".join(missed) if found < wanted else "")
    sys.exit(1)
PY
echo "vorbel-bench: Google Benchmark's compare.py reads --format gbench and finds the change, not noise"
