#!/usr/bin/env bash
# The JSON Schema that ships with vorbel-bench holds for what it writes: a run, a run compared with
# an earlier one, with one of another host (not comparable, and forced), with another program in
# rounds of repetitions, and a run as the store gives it back; checked by python3-jsonschema, which
# also finds the schema sound and refuses output changed in ways the schema rules out.
set -uo pipefail
BENCH=$1
SCHEMA=$2
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
run=(--host memory --test text,sprite --fullscreen --mode 320x240x32 --repetitions 2 --batches 2 --warmup 0 -q)
"$BENCH" "${run[@]}" --store "$WORK/store.sqlite" --json "$WORK/run.json" >/dev/null 2>&1 ||
  { echo "FAIL: no run"; exit 1; }
"$BENCH" results export --store "$WORK/store.sqlite" last -o "$WORK/exported.json" >/dev/null 2>&1 ||
  { echo "FAIL: no export of the stored run"; exit 1; }
"$BENCH" "${run[@]}" --compare "$WORK/run.json" --json "$WORK/compared.json" >/dev/null 2>&1 ||
  { echo "FAIL: no comparison"; exit 1; }
/usr/bin/python3 -c '
import json, sys
run = json.load(open(sys.argv[1]))
run["context"]["host"] = "sdl"
json.dump(run, open(sys.argv[2], "w"))' "$WORK/run.json" "$WORK/elsewhere.json"
"$BENCH" "${run[@]}" --compare "$WORK/elsewhere.json" --json "$WORK/unlike.json" >/dev/null 2>&1 ||
  { echo "FAIL: no comparison with another host"; exit 1; }
"$BENCH" "${run[@]}" --compare "$WORK/elsewhere.json" --force --json "$WORK/forced.json" >/dev/null 2>&1 ||
  { echo "FAIL: no forced comparison"; exit 1; }
"$BENCH" "${run[@]}" --max-repetitions 4 --against "$BENCH" --json "$WORK/against.json" >/dev/null 2>&1 ||
  { echo "FAIL: no run against another program"; exit 1; }

/usr/bin/python3 - "$SCHEMA" "$WORK" <<'PY'
import copy, json, sys
import jsonschema
schema = json.load(open(sys.argv[1]))
jsonschema.Draft202012Validator.check_schema(schema)
check = jsonschema.Draft202012Validator(schema)
failures = 0
def fail(what):
    global failures
    print("FAIL:", what)
    failures += 1
runs = {}
for name in ("run", "compared", "unlike", "forced", "against", "exported"):
    runs[name] = json.load(open(f"{sys.argv[2]}/{name}.json"))
    for error in check.iter_errors(runs[name]):
        fail(f"{name}.json: {error.json_path}: {error.message}")
# What each run is there to show is in it.
if not runs["unlike"]["cases"][0]["compared"]["change"].startswith("not comparable: host differs"):
    fail("the comparison with another host: " + runs["unlike"]["cases"][0]["compared"]["change"])
if not runs["forced"]["compared"]["forced"] or "looks" not in runs["against"]["cases"][0]["compared"]:
    fail("no forced comparison, or no looks")
# Output the schema rules out.
def changed(change):
    run = copy.deepcopy(runs["compared"])
    change(run)
    return run
wrong = {
    "a field it does not know": lambda r: r["cases"][0].update(speed=1),
    "a batch that is not a rate": lambda r: r["cases"][0]["repetitions"][0]["batches"].__setitem__(0, "fast"),
    "no context": lambda r: r.pop("context"),
    "a ratio without its interval": lambda r: r["cases"][0]["compared"].pop("low"),
    "another schema": lambda r: r.update(schema="vorbel-bench/1"),
    "a mode of 7 bits": lambda r: r["cases"][0].update(mode="320x240x7"),
}
for what, change in wrong.items():
    if check.is_valid(changed(change)):
        fail(f"the schema takes {what}")
sys.exit(1 if failures else 0)
PY
status=$?
((status == 0)) && echo "vorbel-bench: its JSON follows the schema it ships with"
exit $status
