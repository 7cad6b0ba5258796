#!/usr/bin/env bash
# The code's own checks: every C++ file as .clang-format lays it out (a drift fails; `clang-format -i`
# on the files named mends it), clang-tidy with the project's .clang-tidy over the program, the
# platform, vorbel-bench and the tools (a finding fails), and no include that climbs out of its
# folder, which would get round the layers' include paths. Needs a configured build/default
# (scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

top=$(pwd)
[[ -f build/default/compile_commands.json ]] || { echo "lint: no build/default/compile_commands.json; run scripts/setup.sh first" >&2; exit 2; }

if climbing=$(git grep -n -E '#include "\.\./' -- '*.cpp' '*.h'); then
  echo "lint: includes that climb out of their folder:" >&2
  echo "$climbing" >&2
  exit 1
fi

if ! drift=$(git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run 2>&1) || [[ -n "$drift" ]]; then
  echo "$drift" | grep -E 'warning:|error:' >&2 || echo "$drift" >&2
  echo "lint: not as .clang-format lays it out: $(echo "$drift" | grep -o -E '^[^:]+\.(cpp|h)' | sort -u | tr '\n' ' ')" >&2
  exit 1
fi

log=build/default/lint.log
if ! run-clang-tidy -p build/default -quiet -j"$(nproc)" "$top/(platform|app|testwnd|ddlayer|rmlayer|res|bench|tools)/" >"$log" 2>&1 ||
   grep -q -E 'warning:|error:' "$log"; then
  grep -E -A3 'warning:|error:' "$log" >&2 || cat "$log" >&2
  echo "lint: clang-tidy found the above" >&2
  exit 1
fi
echo "lint: clean"
