#!/usr/bin/env bash
# vorbel-bench keeps every run in its store, as a person would use it on the memory host: runs kept
# and compared with the last one, listed, shown, compared side by side, followed over time, exported,
# imported elsewhere once, removed and reported. Then every bad store and bad input, one table: one
# line on standard error, status 1 for a store that fails (the run's -o still written whole) and 2
# for input that is wrong, nothing stored either way. Last, runs and imports killed at random
# moments: the store keeps whole runs only.
set -uo pipefail
BENCH=$(realpath "$1")
# Standard error is checked line by line: the sanitizer build keeps its summary of suppressions to itself.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
WORK=$(mktemp -d)
chmod 755 "$WORK"
holder=""
cleanup() {
  [[ -n $holder ]] && kill "$holder" 2>/dev/null && wait "$holder" 2>/dev/null
  rm -rf "$WORK"
}
trap cleanup EXIT
cd "$WORK"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export VORBEL_STORE=$WORK/results.sqlite
unset VORBEL_STORE_TIMEOUT
run=(--host memory --test text --mode 320x240x32 --fullscreen --repetitions 4 --batches 2 --warmup 0 -q)
quick=(--host memory --test text --mode 320x240x32 --fullscreen --repetitions 1 --batches 1 --warmup 0 -q)

# What a store holds, read with SQLite of Python's own: its runs, and whether every run is whole
# (every case of it with `reps` repetitions of `batches` batches).
# A store killed before it made its schema has no runs.
runs() {
  python3 -c '
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
made = db.execute("SELECT count(*) FROM sqlite_master WHERE name = ?", ("runs",)).fetchone()[0]
print(db.execute("SELECT count(*) FROM runs").fetchone()[0] if made else 0)' "${1:-$VORBEL_STORE}"
}
whole() {
  python3 - "$@" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
reps, batches = int(sys.argv[2]), int(sys.argv[3])
assert db.execute("PRAGMA integrity_check").fetchone()[0] == "ok", "not whole"
made = db.execute("SELECT count(*) FROM sqlite_master WHERE name = 'runs'").fetchone()[0]
for (run,) in db.execute("SELECT id FROM runs") if made else []:
    cases = db.execute("SELECT count(*) FROM cases WHERE run_id = ?", (run,)).fetchone()[0]
    n = db.execute("SELECT count(*) FROM repetitions WHERE run_id = ?", (run,)).fetchone()[0]
    b = db.execute("SELECT count(*) FROM batches WHERE run_id = ?", (run,)).fetchone()[0]
    assert cases >= 1 and n == cases * reps and b == n * batches, f"run {run}: {cases} cases, {n} repetitions, {b} batches"
PY
}

## Keeping, comparing, reporting.
"$BENCH" "${run[@]}" --label alpha --format json -o a.json || fail "the first run failed"
"$BENCH" "${run[@]}" --label alpha --compare last --format json -o b.json || fail "the run against the last failed"
python3 - <<'PY' || fail "the runs' JSON: no uid, label, system or comparison with run 1"
import json
a, b = json.load(open("a.json")), json.load(open("b.json"))
assert len(a["uid"]) == 32 and a["uid"] != b["uid"] and a["label"] == "alpha"
assert a["system"]["display"]["server"] == "none (memory host)" and a["system"]["cpu"]["threads"] >= 1
assert b["cases"][0]["compared"]["change"] and b["compared"]["file"] == "run 1", b["compared"]["file"]
PY
"$BENCH" "${run[@]}" --label beta --no-store >/dev/null || fail "a run with --no-store failed"
[[ $(runs) == 2 ]] || fail "--no-store kept a run: $(runs) runs"
list=$("$BENCH" results list) || fail "results list failed"
[[ $(wc -l <<<"$list") == 3 && $list == *alpha*alpha* ]] || fail "results list: $list"
"$BENCH" results show 1 --format json -o shown.json || fail "results show failed"
python3 -c '
import json
a, s = json.load(open("a.json")), json.load(open("shown.json"))
assert a["uid"] == s["uid"] and a["cases"][0]["repetitions"] == s["cases"][0]["repetitions"] and a["system"] == s["system"]
' || fail "results show: not the run that was kept"
"$BENCH" results show last --label alpha | grep -q "^run 2, .*, alpha" || fail "results show last: not run 2"
compared=$("$BENCH" results compare 1 2) || fail "results compare failed"
[[ $compared == *"baseline: run 1"*"run 2 "* ]] || fail "results compare: $compared"
"$BENCH" results history --test text | grep -q "text 320x240x32 full screen: 2 runs" || fail "results history"
# Elsewhere: the same run imported twice, and from its export, is kept once.
"$BENCH" results export 1 -o exported.json || fail "results export failed"
VORBEL_STORE=$WORK/lab.sqlite "$BENCH" results import a.json b.json >imported || fail "results import failed"
VORBEL_STORE=$WORK/lab.sqlite "$BENCH" results import exported.json a.json >again || fail "a second import failed"
[[ $(runs lab.sqlite) == 2 && $(grep -c "already kept as run 1" again) == 2 ]] ||
  fail "imported twice: $(runs lab.sqlite) runs; $(cat again)"
# A file of an earlier build, without uid, label or system: kept once too, by what it holds.
python3 -c '
import json
a = json.load(open("a.json"))
for key in ("uid", "label", "system"): del a[key]
json.dump(a, open("older.json", "w"))
'
VORBEL_STORE=$WORK/lab.sqlite "$BENCH" results import older.json older.json >older || fail "an older file's import failed"
[[ $(runs lab.sqlite) == 3 && $(grep -c "already kept" older) == 1 ]] || fail "an older file imported twice: $(cat older)"
"$BENCH" report -o report.html || fail "report failed"
grep -q "<svg" report.html || fail "the report has no chart"
"$BENCH" "${run[@]}" --compare 1 -o /dev/null || fail "--compare 1 failed"
"$BENCH" results rm 3 >/dev/null || fail "results rm failed"
[[ $(runs) == 2 ]] || fail "results rm left $(runs) runs"

## Bad stores and bad input: status|environment|arguments. A row that runs a benchmark writes its -o
## (out/o.json) whole whatever becomes of the store, unless it needs the store before it runs (1n).
mkdir folder.sqlite missing-parent out && chmod 777 out
echo "case,test,fps" >text.sqlite
for i in 1 2 3; do "$BENCH" results import a.json --store many.sqlite >/dev/null; done
cp many.sqlite good.sqlite
python3 - <<'PY'
import json, shutil, sqlite3
data = open("results.sqlite", "rb").read()
open("truncated.sqlite", "wb").write(data[: len(data) // 2])
shutil.copy("results.sqlite", "newer.sqlite")
db = sqlite3.connect("newer.sqlite"); db.execute("UPDATE vorbel_schema SET version = 99"); db.commit(); db.close()
sqlite3.connect("other-program.sqlite").execute("CREATE TABLE notes (text TEXT)")
a = json.load(open("a.json"))
def write(name, value): open(name, "w").write(value if isinstance(value, str) else json.dumps(value))
write("not-json.json", "case,test\n1,2\n")
write("other-program.json", {"hello": "world"})
write("newer-schema.json", dict(a, schema="vorbel-bench/3"))
write("truncated.json", json.dumps(a)[:300])
write("bad-date.json", dict(a, uid="bad-date", context=dict(a["context"], date="yesterday")))
write("bad-label.json", dict(a, uid="bad-label", label="two\nlines"))
write("bad-system.json", dict(a, uid="bad-system", system={"cpu": 5}))
write("bad-batch.json", dict(a, uid="bad-batch", cases=[dict(a["cases"][0], repetitions=[{"median": 1, "batches": [1e999], "preempted": [0]}])]))
good = dict(a, uid="good-one")
write("good.json", good)
PY
sed 's/"batches": \[[0-9.e+]*/"batches": [-1/' good.json >negative.json
cp a.json unreadable.json && chmod 000 unreadable.json
cp results.sqlite readonly.sqlite && chmod 444 readonly.sqlite
cp results.sqlite unreadable.sqlite && chmod 000 unreadable.sqlite
# A writer that holds the store: SQLite's lock taken and kept.
cp results.sqlite locked.sqlite
python3 -c '
import sqlite3, sys, time
db = sqlite3.connect(sys.argv[1], isolation_level=None); db.execute("BEGIN IMMEDIATE"); print("held", flush=True); time.sleep(120)
' locked.sqlite >held &
holder=$!
for _ in $(seq 100); do [[ -s held ]] && break; sleep 0.1; done
[[ -s held ]] || fail "the lock was not taken"
# Root reads and writes every file: the rows that need the store to be unreadable or read-only run as nobody.
as_other=""
[[ $(id -u) == 0 ]] && as_other="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
cases=$(cat <<'CASES'
1||--store "$WORK/missing-parent/none/results.sqlite"
1||--store "$WORK/folder.sqlite"
1||--store "$WORK/text.sqlite"
1||--store "$WORK/truncated.sqlite"
1||--store "$WORK/newer.sqlite"
1||--store "$WORK/other-program.sqlite"
1|$as_other|--store "$WORK/readonly.sqlite"
1|$as_other|--store "$WORK/unreadable.sqlite"
1|VORBEL_STORE_TIMEOUT=1|--store "$WORK/locked.sqlite"
1||--store "postgresql:///bench?host=$WORK/no-server"
1||--store "postgresql://me:s3cret@/bench?host=$WORK/no-server"
1|VORBEL_STORE="$WORK/text.sqlite"|
2||--store ""
2||--store "postgresql:bench"
2|VORBEL_STORE=postgres:bench|
2|VORBEL_STORE_TIMEOUT=soon|
2|VORBEL_STORE_TIMEOUT=3601|
2||--no-store --store "$WORK/good.sqlite"
2||--store a.sqlite --store b.sqlite
2||--label ""
2||--label "two
lines"
2||--compare 999
2||--compare last --label "nothing ran"
2||--compare 99999999999999999999
1n||--compare 1 --store "$WORK/text.sqlite"
1||results list --store "$WORK/text.sqlite"
1||results list --store "$WORK/newer.sqlite"
1||report --store "$WORK/truncated.sqlite" -o "$WORK/out/r.html"
2||results
2||results bogus
2||results list --store ""
2||results show 999
2||results show abc
2||results show
2||results show 1 --format xml
2||results rm 999
2||results rm -1
2||results export 999 -o "$WORK/out/e.json"
2||results export 1 -o "$WORK/missing-parent/none/e.json"
2||results compare 1
2||results compare 1 999
2||results history --test paint
2||results history --mode 640x480
2||results history --test pixels
2||results history --threshold 0
2||report 999 -o "$WORK/out/r.html"
2||report --store "$WORK/good.sqlite" --label "nobody" -o "$WORK/out/r.html"
2||results import
2||results import "$WORK/missing.json"
2||results import "$WORK/folder.sqlite"
2|$as_other|results import "$WORK/unreadable.json"
2||results import "$WORK/not-json.json"
2||results import "$WORK/other-program.json"
2||results import "$WORK/newer-schema.json"
2||results import "$WORK/truncated.json"
2||results import "$WORK/bad-date.json"
2||results import "$WORK/bad-label.json"
2||results import "$WORK/bad-system.json"
2||results import "$WORK/bad-batch.json"
2||results import "$WORK/negative.json"
2||results import "$WORK/good.json" "$WORK/not-json.json"
CASES
)
count=0
while IFS='|' read -r status env args; do
  # A label given over two lines is one case.
  while [[ $(grep -o '"' <<<"$args" | wc -l) -ne $(( $(grep -o '"' <<<"$args" | wc -l) / 2 * 2 )) ]]; do
    IFS= read -r more
    args+=$'\n'"$more"
  done
  count=$((count + 1))
  eval "words=($args)"
  eval "prefix=($env)"
  benchmark=()
  [[ ${words[0]:-} == results || ${words[0]:-} == report ]] || benchmark=("${quick[@]}" --format json -o "$WORK/out/o.json")
  before=$(runs)
  rc=0
  (cd out && env -- "${prefix[@]}" "$BENCH" "${benchmark[@]}" "${words[@]}" >"$WORK/stdout" 2>"$WORK/err") || rc=$?
  what="'$env $args'"
  [[ -n ${VERBOSE:-} ]] && echo "$what: $rc: $(cat "$WORK/err")"
  [[ $rc == "${status%n}" ]] || fail "$what: status $rc, not ${status%n}: $(cat "$WORK/err")"
  [[ $(wc -l <"$WORK/err") == 1 ]] || fail "$what: not one line on standard error: $(cat "$WORK/err")"
  ! grep -q s3cret "$WORK/err" || fail "$what: the password was shown"
  [[ $(runs) == "$before" ]] || fail "$what: something was stored"
  if ((${#benchmark[@]})) && [[ $status == 1 ]]; then
    python3 -c 'import json,sys; assert json.load(open(sys.argv[1]))["cases"]' "$WORK/out/o.json" 2>/dev/null ||
      fail "$what: the run's -o was not written whole"
  elif [[ -e $WORK/out/o.json || -e $WORK/out/r.html || -e $WORK/out/e.json ]]; then
    fail "$what: wrote its output"
  fi
  rm -f "$WORK/out/"*
done <<<"$cases"
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null
holder=""
[[ $(runs good.sqlite) == 1 && $(runs many.sqlite) == 1 ]] || fail "a refused input changed a store"
! grep -q s3cret "$VORBEL_STORE" || fail "a password reached the store"
echo "vorbel-bench: $count kinds of bad store and bad input refused with one line"

## Interrupted at random moments: whole runs, or none.
for trial in $(seq 12); do
  sig=$(( trial % 3 )); sig=$([[ $sig == 0 ]] && echo KILL || ([[ $sig == 1 ]] && echo INT || echo TERM))
  ( trap - INT; exec "$BENCH" "${run[@]}" --store "$WORK/interrupted.sqlite" -o /dev/null ) 2>/dev/null &
  pid=$!
  # From the start to after its end: a run of four repetitions takes about a second.
  sleep "$(( RANDOM % 2 )).$(( RANDOM % 10 ))$(( RANDOM % 10 ))"
  kill -"$sig" "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
done
# Imports killed at random moments, each into a store of its own: 300 files, a run each.
python3 -c '
import json
a = json.load(open("a.json"))
for i in range(300): json.dump(dict(a, uid=f"import-{i}"), open(f"import-{i}.json", "w"))
'
kept=""
for trial in $(seq 6); do
  "$BENCH" results import --store "$WORK/imports-$trial.sqlite" import-*.json >/dev/null 2>&1 &
  pid=$!
  sleep "0.$(( RANDOM % 2 ))$(( RANDOM % 10 ))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [[ -e imports-$trial.sqlite ]] || continue
  whole "imports-$trial.sqlite" 4 2 || fail "an import killed at once left a run half kept"
  kept+=" $(runs "imports-$trial.sqlite")"
done
[[ -e interrupted.sqlite ]] && { whole interrupted.sqlite 4 2 || fail "an interrupted run left a run half kept"; }
echo "interrupted: $(runs interrupted.sqlite 2>/dev/null || echo 0) of 12 runs kept; killed imports kept${kept:- none} of 300 runs; all whole"

((failures == 0)) || exit 1
echo "vorbel-bench: every run kept, compared, reported; bad stores and interruptions lose nothing"
