#!/usr/bin/env bash
# The store's tests on a real PostgreSQL server, started here and stopped by its pid: a cluster of
# its own in a temporary folder, reached only on a Unix socket there. The server will not run as
# root, so as root it runs as nobody. Then, given vorbel-bench, eight of it writing runs at once, and
# every command reading them. Skipped (77) where PostgreSQL's programs are not installed.
set -uo pipefail
TESTS=$(realpath "$1")
BENCH=${2:+$(realpath "$2")}
bindir=$(pg_config --bindir 2>/dev/null)
[[ -x $bindir/initdb ]] || bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[[ -x $bindir/initdb && -x $bindir/pg_ctl ]] || { echo "PostgreSQL's initdb and pg_ctl are not installed"; exit 77; }

WORK=$(mktemp -d)
as_server=()
if [[ $(id -u) == 0 ]]; then
  chown nobody "$WORK"
  as_server=(setpriv --reuid=nobody --regid=nogroup --clear-groups --)
fi
pid=""
cleanup() {
  if [[ -n $pid ]]; then
    kill -INT "$pid" 2>/dev/null  # a fast shutdown
    for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  fi
  rm -rf "$WORK"
}
trap cleanup EXIT
mkdir "$WORK/down"

cd "$WORK"
if ! "${as_server[@]}" "$bindir/initdb" -D "$WORK/data" -A trust -U vorbel -E UTF8 --locale=C --no-sync \
     >"$WORK/initdb.log" 2>&1; then
  cat "$WORK/initdb.log"; echo "FAIL: initdb"; exit 1
fi
if ! "${as_server[@]}" "$bindir/pg_ctl" -D "$WORK/data" -l "$WORK/server.log" -w -t 60 \
     -o "-k $WORK -c listen_addresses= -c fsync=off -c max_connections=40" start >/dev/null; then
  cat "$WORK/server.log"; echo "FAIL: the server did not start"; exit 1
fi
pid=$(head -1 "$WORK/data/postmaster.pid")
"$bindir/createdb" -h "$WORK" -U vorbel bench || { echo "FAIL: createdb"; exit 1; }

export VORBEL_TEST_POSTGRES="postgresql:///bench?host=$WORK&user=vorbel"
export VORBEL_TEST_POSTGRES_DOWN="postgresql:///bench?host=$WORK/down&user=vorbel"
"$TESTS" --gtest_filter='*postgresql:*PostgresServer.*' --gtest_brief=1 || exit 1
[[ -n $BENCH ]] || exit 0

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
"$bindir/createdb" -h "$WORK" -U vorbel lab || { echo "FAIL: createdb lab"; exit 1; }
export VORBEL_STORE="postgresql:///lab?host=$WORK&user=vorbel"
run=(--host memory --test sprite --mode 320x240x32 --mode 640x480x16 --fullscreen --repetitions 3 --batches 2 --warmup 0 -q)
# Eight machines of a lab at once, on a database with no store in it yet.
pids=()
for w in $(seq 8); do
  "$BENCH" "${run[@]}" --label "machine-$w" --format json -o "$WORK/run-$w.json" 2>"$WORK/err-$w" &
  pids+=($!)
done
for w in $(seq 8); do
  wait "${pids[$((w - 1))]}" || fail "writer $w: $(cat "$WORK/err-$w")"
done
"$BENCH" results list >"$WORK/list" || fail "results list: $(cat "$WORK/list")"
[[ $(grep -c machine- "$WORK/list") == 8 ]] || fail "not 8 runs stored: $(cat "$WORK/list")"
for w in $(seq 8); do
  id=$(awk -v label="machine-$w" '$3 == label { print $1 }' "$WORK/list")
  [[ $(wc -w <<<"$id") == 1 ]] || { fail "machine-$w stored ${id:-no} runs"; continue; }
  "$BENCH" results show "$id" --format json -o "$WORK/shown-$w.json" || fail "results show $id"
  python3 - "$WORK/run-$w.json" "$WORK/shown-$w.json" <<'PY' || fail "run $id is not machine-$w's run, whole"
import json, sys
written, stored = (json.load(open(p)) for p in sys.argv[1:])
assert written["uid"] == stored["uid"] and written["label"] == stored["label"]
assert len(stored["cases"]) == 2
for a, b in zip(written["cases"], stored["cases"]):
    assert a["name"] == b["name"] and a["repetitions"] == b["repetitions"] and len(b["repetitions"]) == 3
PY
done
first=$(awk '$3 == "machine-1" { print $1 }' "$WORK/list")
second=$(awk '$3 == "machine-2" { print $1 }' "$WORK/list")
"$BENCH" results compare "$first" "$second" | grep -q "baseline: run $first" || fail "results compare on the server"
"$BENCH" results history --test sprite | grep -q "8 runs" || fail "results history on the server"
"$BENCH" report -o "$WORK/report.html" && grep -q "machine-8" "$WORK/report.html" || fail "report on the server"
"$BENCH" "${run[@]}" --compare "$first" -o /dev/null || fail "--compare with a run on the server"
# A login the server refuses: one line, status 1, the run's -o written whole.
rc=0
"$BENCH" "${run[@]}" --store "postgresql:///lab?host=$WORK&user=stranger" --format json -o "$WORK/refused.json" \
  2>"$WORK/err" || rc=$?
[[ $rc == 1 && $(wc -l <"$WORK/err") == 1 ]] || fail "a refused login: status $rc: $(cat "$WORK/err")"
grep -q '"cases"' "$WORK/refused.json" || fail "a refused login lost the run's -o"
((failures == 0)) || exit 1
echo "PostgreSQL: 8 writers at once, every run stored whole; every command read the server"
