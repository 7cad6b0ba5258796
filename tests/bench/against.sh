#!/usr/bin/env bash
# --against runs another vorbel-bench's repetitions in turn with its own and compares with them,
# adding rounds of repetitions for the cases still undecided; a program that is not one, speaks
# another schema or runs other cases ends the run with one line and status 1, and nothing is written.
set -uo pipefail
BENCH=$1
SLOWER=$2
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run=(--host memory --test sprite --mode 320x240x32 --fullscreen --repetitions 4 --batches 2 --warmup 0 -q)

# The other program, through a wrapper that counts its processes.
cat >"$WORK/other" <<SH
#!/bin/sh
echo run >>"$WORK/other.log"
exec "$SLOWER" "\$@"
SH
cat >"$WORK/not-bench" <<'SH'
#!/bin/sh
exit 0
SH
cat >"$WORK/old-schema" <<'SH'
#!/bin/sh
echo '{"schema": "vorbel-bench/1", "cases": []}'
SH
cat >"$WORK/other-cases" <<SH
#!/bin/sh
exec "$SLOWER" --host memory --test text --mode 320x240x32 --fullscreen --batches 1 --warmup 0 -q --as-repetition 1/4/0
SH
chmod +x "$WORK"/other "$WORK"/not-bench "$WORK"/old-schema "$WORK"/other-cases

"$BENCH" "${run[@]}" --max-repetitions 4 --format json -o "$WORK/r.json" --against "$WORK/other" 2>"$WORK/err" ||
  fail "a run against another build failed: $(cat "$WORK/err")"
[[ $(wc -l <"$WORK/other.log" 2>/dev/null) == 4 ]] || fail "the other program ran $(wc -l <"$WORK/other.log") times, not 4"
python3 - "$WORK/r.json" "$WORK/other" <<'PY' || fail "the comparison in the results"
import json, sys
run = json.load(open(sys.argv[1]))
assert run["compared"]["file"] == sys.argv[2], run["compared"]
for c in run["cases"]:
    k = c["compared"]
    assert len(k["before_repetitions"]) == 4 and k["repetitions"] == 4, k
    assert k["measure"] == "relative to the machine's speed", k
    assert "ratio" in k and "rate_ratio" in k and k["change"], k
PY

# Rounds that double the repetitions of the cases still undecided (two repetitions are too few to
# tell), up to the limit; each look tests at its share of the significance.
rm -f "$WORK/other.log"
"$BENCH" --host memory --test all --mode 320x240x32 --mode 320x240x16 --fullscreen --repetitions 2 \
  --max-repetitions 8 --batches 2 --warmup 0 -q --format json -o "$WORK/rounds.json" --against "$WORK/other" \
  2>"$WORK/err" || fail "a run with rounds failed: $(cat "$WORK/err")"
python3 - "$WORK/rounds.json" "$(wc -l <"$WORK/other.log")" <<'PY' || fail "the rounds in the results"
import json, sys
run, others = json.load(open(sys.argv[1])), int(sys.argv[2])
assert run["compared"]["looks"] == 3 and abs(run["compared"]["significance"] - 0.01 / 3) < 1e-12, run["compared"]
most = 0
for c in run["cases"]:
    k, looks = c["compared"], c["compared"]["looks"]
    counts = [look["repetitions"] for look in looks]
    assert counts == [2, 4, 8][:len(counts)], (c["name"], looks)
    assert all(look["change"].startswith(("unsure", "too few repetitions for p < ")) for look in looks[:-1]), looks
    assert looks[-1]["change"] == k["change"], (looks, k["change"])
    assert len(c["repetitions"]) == len(k["before_repetitions"]) == k["repetitions"] == counts[-1], c["name"]
    assert counts[-1] == 8 or not k["change"].startswith(("unsure", "too few repetitions")), k
    most = max(most, counts[-1])
assert most >= 4, "two repetitions were never enough"
assert others == most, f"the other program ran {others} times for {most} repetitions at most"
PY

for other in not-bench old-schema other-cases; do
  rc=0
  "$BENCH" "${run[@]}" -o "$WORK/$other.json" --against "$WORK/$other" 2>"$WORK/err" || rc=$?
  [[ $rc == 1 ]] || fail "against $other: status $rc, not 1"
  [[ $(wc -l <"$WORK/err") == 1 ]] || fail "against $other: not one line: $(cat "$WORK/err")"
  [[ ! -e $WORK/$other.json ]] || fail "against $other: results written"
done

((failures == 0)) || exit 1
echo "vorbel-bench: --against compares with the other program's repetitions and refuses what is not one"
