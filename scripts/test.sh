#!/usr/bin/env bash
# Sets up and builds (with the sanitizer build), runs the memory-host tests in the sanitizer build
# and under valgrind's memcheck, starts a private X server, runs every other test and ends with
# CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --tests
scripts/lint.sh

# The sanitizer build's unit tests first; its summary is not the last word.
if ! ctest --preset asan -L 'platform|program|bench|faults' -j"$(nproc)" --output-on-failure >build/asan/memory-host-tests.log 2>&1; then
  cat build/asan/memory-host-tests.log
  exit 1
fi
echo "Sanitizer build: $(grep -E 'tests passed' build/asan/memory-host-tests.log)"

# The memory-host tests under valgrind's memcheck, in the optimised build: an uninitialised read,
# an invalid access or a definite leak fails them.
if ! ctest --preset default -L memcheck -j"$(nproc)" --output-on-failure >build/default/memcheck.log 2>&1; then
  cat build/default/memcheck.log
  exit 1
fi
echo "Memcheck: $(grep -E 'tests passed' build/default/memcheck.log)"

# A private X server for the end-to-end tests, stopped by its process id.
display=""
for n in $(seq 90 140); do
  if [[ ! -e /tmp/.X11-unix/X$n && ! -e /tmp/.X$n-lock ]]; then display=":$n"; break; fi
done
[[ -n "$display" ]] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1024x768x24 -s 0 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  DISPLAY="$display" xdpyinfo >/dev/null 2>&1 && break
  sleep 0.1
done
export DISPLAY="$display"

ctest --preset default -LE memcheck -j"$(nproc)" --output-on-failure
