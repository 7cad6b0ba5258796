#!/usr/bin/env bash
# Installs the Debian packages Vorbel needs that are missing (only those), then configures and builds.
# With --tests, also what the tests need. Reruns are quick: nothing is installed or rebuilt twice.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake make g++ pkg-config libsdl2-dev libsdl2-ttf-dev libfontconfig-dev fonts-dejavu-core libcli11-dev nlohmann-json3-dev libx11-dev libxrandr-dev libwayland-dev wayland-protocols libpng-dev libxext-dev libsqlite3-dev libpq-dev)
presets=(default)
if [[ "${1:-}" == "--tests" ]]; then
  packages+=(libgtest-dev xvfb xauth xdotool x11-utils x11-xserver-utils imagemagick libxrandr-dev file
            desktop-file-utils appstream man-db dpkg-dev gdb clang-tidy lintian weston xwayland libegl1 libgl1
            libgl1-mesa-dri librsvg2-bin libbenchmark-tools python3-scipy python3-jsonschema openbox valgrind twm
            postgresql chromium)
  presets+=(asan)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -ne 0 ]] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

for preset in "${presets[@]}"; do
  [[ -f "build/$preset/CMakeCache.txt" ]] || cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$(nproc)" | grep -v -E '^\[ *[0-9]+%\]' || true
  test "${PIPESTATUS[0]}" -eq 0
done

# The package test's release build, with Debian's flags, made here rather than beside the other tests.
if [[ "${1:-}" == "--tests" ]]; then
  scripts/package.sh >/dev/null
fi
