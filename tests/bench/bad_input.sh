#!/usr/bin/env bash
# vorbel-bench refuses every wrong value, conflicting options and hostile --compare files the same
# way: one line on standard error, status 2, nothing run and nothing written.
set -uo pipefail
BENCH=$1
# Standard error is checked line by line: the sanitizer build keeps its summary of suppressions to itself.
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}print_suppressions=0"
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
cd "$WORK"
failures=0

# Earlier runs of every wrong shape, and a good one to start from.
"$BENCH" --host memory --test text --mode 320x240x32 --fullscreen --repetitions 1 --batches 1 --warmup 0 -q \
  --format json -o good.json || { echo "FAIL: no run to start from"; exit 1; }
python3 - <<'PY'
import json
good = json.load(open("good.json"))
def write(name, value):
    with open(name, "w") as f:
        f.write(value if isinstance(value, str) else json.dumps(value))
write("deep.json", "[" * 100000 + "]" * 100000)
write("deep-object.json", '{"cases":' + '{"a":' * 50000 + "1" + "}" * 50001)
write("truncated.json", json.dumps(good)[:200])
write("cases-number.json", {"schema": good["schema"], "cases": 5})
write("cases-null.json", {"schema": good["schema"], "cases": None})
write("no-schema.json", {"cases": good["cases"]})
write("other-schema.json", dict(good, schema="vorbel-bench/1"))
write("not-json.json", "case,test\n")
write("empty.json", "")
write("array.json", [1, 2, 3])
bad = json.loads(json.dumps(good)); bad["cases"][0]["name"] = 5; write("name-number.json", bad)
bad = json.loads(json.dumps(good)); bad["cases"][0]["repetitions"] = "many"; write("reps-string.json", bad)
bad = json.loads(json.dumps(good)); bad["cases"][0]["repetitions"][0]["batches"] = []; write("batches-empty.json", bad)
bad = json.loads(json.dumps(good)); bad["cases"][0]["repetitions"][0]["median"] = "fast"; write("median-string.json", bad)
bad = json.loads(json.dumps(good)); bad["cases"].append(bad["cases"][0]); write("twice.json", bad)
bad = json.loads(json.dumps(good)); bad["cases"][0]["repetitions"][0]["median"] = 0; write("median-zero.json", bad)
bad = json.loads(json.dumps(good)); bad["cases"][0]["repetitions"][0]["batches"][0] = 0; write("batch-zero.json", bad)
bad = json.loads(json.dumps(good))
bad["cases"].append(dict(bad["cases"][0], name="gone \u001b]0;retitled\u0007\u001b[2J\nforged 1.0 line"))
write("control-names.json", bad)
text = json.dumps(good).replace('"median": ', '"median": 1e999999 + 0 * ', 1)
write("huge.json", json.dumps(good).replace('"batches": [', '"batches": [1e400, ', 1))
write("huge-int.json", json.dumps(good).replace('"batches": [', '"batches": [123456789012345678901234567890, ', 1))
PY
mkdir folder.json existing-frames frames-taken frames-taken/text-320x240x32-window.png
: >regular-file
cp good.json same.json
# Names as long as a file's name may be, less the 8 bytes of the temporary written beside it, and more.
name247=$(printf 'n%.0s' $(seq 247))
name248=$(printf 'n%.0s' $(seq 248))
name255=$(printf 'n%.0s' $(seq 255))
# A pipe another user left at an output's name (as root, who can make one).
others=""
mkfifo others.fifo && chown nobody others.fifo 2>/dev/null && others="-o others.fifo"

# One case a line: the arguments after --host memory.
cases=$(cat <<'CASES'
--batches -1
--batches 0
--batches 100001
--batches 99999999999999999999999
--batches ten
--batches 1.5
--batches
--batches 3 --batches 4
--warmup -1
--warmup x
--repetitions 0
--repetitions 1001
--threshold 0
--threshold -3
--threshold 101
--threshold five
--seed -1
--seed 18446744073709551616
--seed 1e3
--seed
--mode 0x0x32
--mode 640x480x7
--mode 640x480
--mode axbxc
--mode 640x480x32 --mode 640x480x32
--mode 99999x480x32
--mode 20000x480x32
--fullscreen --mode 1000x1000x32
--mode 2048x2048x32
--mode 640x480x16
--test paint
--test sprite --test text
--format xml
--host gl
--bogus
-o
-o ""
--svg ""
--frames ""
--list-modes -o out.json
--list-modes --compare good.json
-o missing/out.json
-o folder.json
--svg missing/chart.svg
-o same.json --svg same.json
-o same.json --svg ./same.json
-o new.json --svg ./new.json
--compare same.json -o same.json
--compare same.json --svg same.json
--frames regular-file
--frames missing-folder
--compare missing.json
--compare folder.json
--compare deep.json
--compare deep-object.json
--compare truncated.json
--compare cases-number.json
--compare cases-null.json
--compare no-schema.json
--compare other-schema.json
--compare not-json.json
--compare empty.json
--compare array.json
--compare name-number.json
--compare reps-string.json
--compare batches-empty.json
--compare median-string.json
--compare twice.json
--compare huge.json
--compare huge-int.json
--against missing-program
--against folder.json
--against good.json
--against "$BENCH" --compare good.json
-o "$BENCH" --against "$BENCH"
--max-repetitions 4
--against "$BENCH" --max-repetitions 0
--against "$BENCH" --max-repetitions many
--against "$BENCH" --max-repetitions 4 --max-repetitions 8
--compare median-zero.json
--compare batch-zero.json
-o "$name248"
--svg "$name255"
--frames frames-taken
--frames frames-taken --mode 320x240x32
CASES
)
[[ -n $others ]] && cases+=$'\n'"$others"
before=$(ls -A | sort | md5sum)
while IFS= read -r line; do
  eval "args=($line)"
  rc=0
  "$BENCH" --host memory --test text --repetitions 1 --batches 1 --warmup 0 "${args[@]}" >out 2>err || rc=$?
  lines=$(wc -l <err)
  if [[ $rc != 2 || $lines != 1 || -s out ]]; then
    echo "FAIL: '$line': status $rc, $lines lines on standard error, $(wc -c <out) bytes on standard output"
    sed 's/^/  /' err
    failures=$((failures + 1))
  fi
  rm -f out err
  now=$(ls -A | sort | md5sum)
  if [[ $now != "$before" ]]; then
    echo "FAIL: '$line' wrote something: $(ls -A)"
    failures=$((failures + 1))
  fi
  [[ -z $(ls -A existing-frames) ]] || { echo "FAIL: '$line' left files among the frames"; failures=$((failures + 1)); }
  cmp -s good.json same.json || { echo "FAIL: '$line' changed an earlier run"; failures=$((failures + 1)); }
done <<<"$cases"

# Outputs and inputs that are not wrong, but that the run must not trust. A pipe nobody reads: one
# line and status 1, at once rather than a wait for good. A name of 247 bytes (its temporary one of
# 255) is written. Case names of a --compare file are shown with their control characters escaped.
mkfifo nobody.fifo
run=(--host memory --test text --mode 320x240x32 --repetitions 1 --batches 1 --warmup 0 -q)
rc=0
timeout 20 "$BENCH" "${run[@]}" -o nobody.fifo >out 2>err || rc=$?
[[ $rc == 1 && $(wc -l <err) == 1 ]] || { echo "FAIL: a pipe nobody reads: status $rc, $(cat err)"; failures=$((failures + 1)); }
"$BENCH" "${run[@]}" -o "$name247" 2>err && [[ -s $name247 ]] ||
  { echo "FAIL: a name of 247 bytes: $(cat err)"; failures=$((failures + 1)); }
rm -f "$name247"
"$BENCH" "${run[@]}" --compare control-names.json >out 2>err ||
  { echo "FAIL: --compare with control characters in names: $(cat err)"; failures=$((failures + 1)); }
if LC_ALL=C grep -q -P '[\x00-\x08\x0b-\x1f\x7f]' out || [[ $(grep -c 'forged 1.0 line' out) != 1 ]] ||
   ! grep -q -F 'gone \x1B]0;retitled\x07\x1B[2J\nforged' out; then
  echo "FAIL: control characters of a --compare file reached the terminal:"
  cat -v out | sed 's/^/  /'
  failures=$((failures + 1))
fi
rm -f out err nobody.fifo

((failures == 0)) || exit 1
echo "vorbel-bench: $(wc -l <<<"$cases") kinds of bad input refused with one line and status 2; a pipe nobody reads, a long name and control characters from --compare handled"
