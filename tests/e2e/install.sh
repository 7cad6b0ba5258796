#!/usr/bin/env bash
# Installs into a DESTDIR tree and checks the files, the icons, the validators and the man pages. The
# Debian package is the package test's (package.sh).
set -euo pipefail
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >/dev/null
expected="usr/bin/vorbel
usr/bin/vorbel-bench
usr/share/applications/org.vorbel.Vorbel.desktop
usr/share/doc/vorbel/changelog.gz
usr/share/doc/vorbel/copyright
usr/share/icons/hicolor/16x16/apps/org.vorbel.Vorbel.png
usr/share/icons/hicolor/32x32/apps/org.vorbel.Vorbel.png
usr/share/icons/hicolor/48x48/apps/org.vorbel.Vorbel.png
usr/share/icons/hicolor/scalable/apps/org.vorbel.Vorbel.svg
usr/share/man/man1/vorbel-bench.1.gz
usr/share/man/man1/vorbel.1.gz
usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml
usr/share/vorbel/vorbel-bench.schema.json"
got=$(cd "$WORK/root" && find . -type f | sed 's|^\./||' | sort)
[[ "$got" == "$expected" ]] || fail "installed files differ: $got"
for size in 16 32 48; do
  file "$WORK/root/usr/share/icons/hicolor/${size}x${size}/apps/org.vorbel.Vorbel.png" | grep -q "$size x $size" \
    || fail "the $size-pixel icon is not $size pixels"
done
# The 48-pixel icon is the 32-pixel picture resampled, not the 16 scaled up: where the disc's top edge
# crosses the middle the 32 has red (the 16 tripled would be its black outline), and the 16 and 32
# are their pictures unchanged.
pixel() { convert "$WORK/root/usr/share/icons/hicolor/${1}x${1}/apps/org.vorbel.Vorbel.png" -format "%[pixel:p{$2}]" info:; }
for check in "48 24,10 srgba(255,0,0,1)" "48 24,6 srgba(255,255,255,1)" "48 0,0 srgba(0,0,0,0)" \
             "32 16,6 srgba(255,0,0,1)" "32 16,5 srgba(0,0,0,1)" "16 8,3 srgba(0,0,0,1)" "16 8,4 srgba(255,0,0,1)"; do
  read -r size at want <<<"$check"
  [[ "$(pixel "$size" "$at")" == "$want" ]] || fail "the $size-pixel icon at $at is $(pixel "$size" "$at"), not $want"
done
grep -q '^StartupWMClass=org.vorbel.Vorbel$' "$WORK/root/usr/share/applications/org.vorbel.Vorbel.desktop" || fail "no window class"

desktop-file-validate "$WORK/root/usr/share/applications/org.vorbel.Vorbel.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$WORK/root/usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml" >/dev/null || fail "metainfo"
for page in vorbel vorbel-bench; do
  MANWIDTH=80 man -l "$WORK/root/usr/share/man/man1/$page.1.gz" 2>/dev/null | grep -q "^NAME" || fail "man page $page"
done

echo "install: files, icons, validators and man pages as expected"
