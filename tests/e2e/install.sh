#!/usr/bin/env bash
# Installs into a DESTDIR tree and checks the files, the validators, the man pages, and the Debian
# package: its name, its dependencies, that apt can install it, and that the programs in it run.
set -euo pipefail
BUILD=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$WORK/root" cmake --install "$BUILD" --prefix /usr >/dev/null
expected="usr/bin/vorbel
usr/bin/vorbel-bench
usr/share/applications/org.vorbel.Vorbel.desktop
usr/share/icons/hicolor/16x16/apps/org.vorbel.Vorbel.png
usr/share/icons/hicolor/32x32/apps/org.vorbel.Vorbel.png
usr/share/icons/hicolor/48x48/apps/org.vorbel.Vorbel.png
usr/share/icons/hicolor/scalable/apps/org.vorbel.Vorbel.svg
usr/share/man/man1/vorbel-bench.1
usr/share/man/man1/vorbel.1
usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml"
got=$(cd "$WORK/root" && find . -type f | sed 's|^\./||' | sort)
[[ "$got" == "$expected" ]] || fail "installed files differ: $got"
for size in 16 32 48; do
  file "$WORK/root/usr/share/icons/hicolor/${size}x${size}/apps/org.vorbel.Vorbel.png" | grep -q "$size x $size" \
    || fail "the $size-pixel icon is not $size pixels"
done
grep -q '^StartupWMClass=org.vorbel.Vorbel$' "$WORK/root/usr/share/applications/org.vorbel.Vorbel.desktop" || fail "no window class"

desktop-file-validate "$WORK/root/usr/share/applications/org.vorbel.Vorbel.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$WORK/root/usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml" >/dev/null || fail "metainfo"
for page in vorbel vorbel-bench; do
  MANWIDTH=80 man -l "$WORK/root/usr/share/man/man1/$page.1" 2>/dev/null | grep -q "^NAME" || fail "man page $page"
done

(cd "$BUILD" && cpack -G DEB -B "$WORK/package" >/dev/null) || fail "cpack"
deb="$WORK/package/vorbel_1.0.0.1_amd64.deb"
[[ -f "$deb" ]] || fail "no $deb"
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-dejavu-core; do
  [[ "$depends" == *"$d"* ]] || fail "the package does not depend on $d: $depends"
done
apt-get install --simulate -qq "$deb" >/dev/null 2>&1 || fail "apt cannot install the package"
dpkg -x "$deb" "$WORK/unpacked"
"$WORK/unpacked/usr/bin/vorbel-bench" --version | grep -q '^vorbel-bench 1.0.0.1$' || fail "vorbel-bench from the package"
echo "install: files, validators, man pages and package as expected"
