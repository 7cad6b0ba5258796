#!/usr/bin/env bash
# The store's tests on a real PostgreSQL server, started here and stopped by its pid: a cluster of
# its own in a temporary folder, reached only on a Unix socket there. The server will not run as
# root, so as root it runs as nobody. Skipped (77) where PostgreSQL's programs are not installed.
set -uo pipefail
TESTS=$(realpath "$1")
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
"$TESTS" --gtest_filter='*postgresql:*PostgresServer.*' --gtest_brief=1
