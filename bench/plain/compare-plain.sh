#!/usr/bin/env bash
# Vorbel full screen against a plain SDL2 program drawing the same frames into its window surface,
# on an Xvfb of the frame's size (depth 24) started here and stopped by its pid. Prints a Markdown
# table of the median frames per second of RUNS runs of each.
# Usage: bench/plain/compare-plain.sh BUILD_DIR [RUNS] [SIZES...]   (sizes default 640x480 1024x768)
set -euo pipefail
build=$1
runs=${2:-3}
shift $(( $# >= 2 ? 2 : 1 ))
sizes=("$@")
((${#sizes[@]})) || sizes=(640x480 1024x768)
bench=$build/bench/vorbel-bench
plain=$build/bench/vorbel-plain-sdl2
work=$(mktemp -d)
xvfb=
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

median() { sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }

echo "| case | Vorbel (fps) | plain SDL2 (fps) | Vorbel / plain |"
echo "|---|---:|---:|---:|"
for size in "${sizes[@]}"; do
  display=
  for n in $(seq 150 199); do
    [[ -e /tmp/.X11-unix/X$n || -e /tmp/.X$n-lock ]] && continue
    display=:$n
    break
  done
  [[ -n $display ]] || { echo "no free display" >&2; exit 1; }
  Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >/dev/null 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do DISPLAY=$display xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
  for test in text drawing sprite pixels; do
    for bpp in 8 16 32; do
      DISPLAY=$display "$bench" --fullscreen --mode "${size}x$bpp" --test "$test" --repetitions "$runs" -q \
        --format csv -o "$work/v.csv"
      v=$(awk -F, 'NR == 2 {print $6}' "$work/v.csv")
      p=$(for _ in $(seq "$runs"); do
            DISPLAY=$display "$plain" --test "$test" --mode "${size}x$bpp" --frames 1200 --warmup 200
          done | median)
      awk -v c="$test ${size}x$bpp" -v v="$v" -v p="$p" \
        'BEGIN {printf "| %s | %.0f | %.0f | %.2f |\n", c, v, p, v / p}'
    done
  done
  kill "$xvfb"
  wait "$xvfb" 2>/dev/null || true
  xvfb=
done
