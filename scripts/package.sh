#!/usr/bin/env bash
# Makes the Debian package from the release preset built with Debian's hardening flags (as
# dpkg-buildflags gives them with every hardening feature on) and prints the package's path:
#   scripts/package.sh [OUTPUT_DIR]     (default build/release/package)
# The flags are set on every run, so a build tree configured otherwise is brought back to them.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-build/release/package}")
command -v dpkg-buildflags >/dev/null || { echo "package.sh: needs dpkg-dev (apt-get install dpkg-dev)" >&2; exit 1; }

# CMake reads neither CPPFLAGS nor the build type's flags from dpkg-buildflags: the preprocessor's go
# in front of the compiler's, as Debian's own CMake helper does. The release type's -O3 follows them.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake --preset release -DVORBEL_TESTS=OFF -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" \
  -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" >/dev/null
cmake --build --preset release -j"$(nproc)" | grep -v -E '^\[ *[0-9]+%\]' || true
test "${PIPESTATUS[0]}" -eq 0

mkdir -p "$out"
if ! (cd build/release && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1); then
  cat "$out/cpack.log" >&2
  exit 1
fi
rm -f "$out/cpack.log"
rm -rf "$out/_CPack_Packages"
echo "$out/vorbel_$(sed -n 's/^project(Vorbel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)_amd64.deb"
