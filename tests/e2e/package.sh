#!/usr/bin/env bash
# The Debian package as Debian would take it: made from the release preset with Debian's hardening
# flags (scripts/package.sh), accepted by lintian --pedantic without errors or warnings, with one
# version and one licence wherever they are written, a description that apt shows as prose; then
# installed with dpkg into a throwaway root, its files checked and its programs run, and removed
# again leaving nothing; and apt's own resolution of its dependencies against this machine.
set -euo pipefail
SOURCE=$(realpath "$1")
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

deb=$("$SOURCE/scripts/package.sh" "$WORK/package" 2>"$WORK/package.log" | tail -n 1) \
  || { cat "$WORK/package.log" >&2; fail "scripts/package.sh"; }
[[ -f "$deb" ]] || fail "no package at $deb"
version=$(sed -n 's/^project(Vorbel VERSION \([0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
[[ "$(basename "$deb")" == "vorbel_${version}_amd64.deb" ]] || fail "package named $(basename "$deb")"

# lintian: any error or warning fails; what it says at the levels below is shown.
status=0
lintian --pedantic --display-info --display-experimental --tag-display-limit 0 "$deb" >"$WORK/lintian.log" 2>&1 || status=$?
if grep -E '^[EW]: ' "$WORK/lintian.log"; then fail "lintian has errors or warnings"; fi
((status == 0)) || { cat "$WORK/lintian.log" >&2; fail "lintian ended with status $status"; }
grep -E '^[IPX]: ' "$WORK/lintian.log" || true

# The control fields: dependencies, maintainer, and a description of paragraphs (a line that starts
# with two blanks would be shown as it stands, not filled).
depends=$(dpkg-deb -f "$deb" Depends)
for d in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-dejavu-core; do
  [[ "$depends" == *"$d"* ]] || fail "the package does not depend on $d: $depends"
done
[[ "$(dpkg-deb -f "$deb" Maintainer)" != *localhost* ]] || fail "maintainer at localhost"
dpkg-deb -f "$deb" Description | tail -n +2 >"$WORK/description"
[[ -s "$WORK/description" ]] || fail "no long description"
if grep -n '^  ' "$WORK/description"; then fail "description lines shown verbatim"; fi

dpkg -x "$deb" "$WORK/unpacked"

# Debian's hardening, seen in the programs: position-independent, relocations read-only and bound at
# start, the stack protector and the checked (fortified) variants of the C library's functions.
for program in vorbel vorbel-bench; do
  elf=$(readelf -h -l -d --dyn-syms -W "$WORK/unpacked/usr/bin/$program")
  grep -q 'Type:.*DYN' <<<"$elf" || fail "$program is not position-independent"
  grep -q GNU_RELRO <<<"$elf" || fail "$program has no read-only relocations"
  grep -q 'FLAGS.*BIND_NOW' <<<"$elf" || fail "$program is not bound at start"
  grep -q ' __stack_chk_fail@' <<<"$elf" || fail "$program has no stack protector"
  grep -Eq ' __[a-z]+_chk@' <<<"$elf" || fail "$program calls no fortified function"
done

# One version everywhere: the package, its changelog, the metainfo's latest release, the man pages
# and the programs; one licence: LICENSE, the copyright file and the metainfo.
doc="$WORK/unpacked/usr/share/doc/vorbel"
zcat "$doc/changelog.gz" >"$WORK/changelog"
declare -A versions=(
  [package]=$(dpkg-deb -f "$deb" Version)
  [changelog]=$(dpkg-parsechangelog -l "$WORK/changelog" -S Version)
  [metainfo]=$(grep -m1 -o '<release version="[^"]*"' "$WORK/unpacked/usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml" |
    cut -d'"' -f2)
  [vorbel.1]=$(zcat "$WORK/unpacked/usr/share/man/man1/vorbel.1.gz" | sed -n 's/^\.TH .*"Vorbel \([0-9.]*\)".*/\1/p')
  [vorbel-bench.1]=$(zcat "$WORK/unpacked/usr/share/man/man1/vorbel-bench.1.gz" |
    sed -n 's/^\.TH .*"Vorbel \([0-9.]*\)".*/\1/p')
  [vorbel-bench]=$("$WORK/unpacked/usr/bin/vorbel-bench" --version | sed -n 's/^vorbel-bench //p')
)
for where in "${!versions[@]}"; do
  [[ "${versions[$where]}" == "$version" ]] || fail "version in $where is '${versions[$where]}', not $version"
done
grep -q '^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/$' "$doc/copyright" \
  || fail "the copyright file is not in the machine-readable format"
awk '/^Files: \*$/ { files = 1 } files && /^License:/ { print $2; exit }' "$doc/copyright" | grep -qx MIT \
  || fail "the copyright file does not put everything under MIT"
# The licence's text in the copyright file (its stand-alone paragraph, unfolded) is LICENSE's after its
# title and notice.
awk 'blank && /^License: MIT$/ { text = 1; next }
     text && /^ / { sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next }
     text { exit }
     { blank = ($0 == "") }' "$doc/copyright" >"$WORK/licence"
diff <(tail -n +5 "$SOURCE/LICENSE") "$WORK/licence" >&2 || fail "the copyright file's MIT text differs from LICENSE"
grep -qx 'Copyright 2026 The Vorbel authors' "$SOURCE/LICENSE" || fail "LICENSE's notice"
grep -q '^Copyright: 2026 The Vorbel authors$' "$doc/copyright" || fail "the copyright file's notice"
appstreamcli validate --no-net "$WORK/unpacked/usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml" >"$WORK/metainfo.log" 2>&1 \
  || { cat "$WORK/metainfo.log" >&2; fail "the package's metainfo"; }
grep -q '<project_license>MIT</project_license>' "$WORK/unpacked/usr/share/metainfo/org.vorbel.Vorbel.metainfo.xml" \
  || fail "the metainfo's project licence"

# A throwaway root whose package database holds just the packages this one depends on, as this machine
# has them: dpkg must unpack and configure it there, every file must match its checksum, the programs
# must run, and removing and purging it must leave nothing behind.
root="$WORK/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$root/var/lib/dpkg/triggers"
touch "$root/var/lib/dpkg/available"
names=$(tr ',' '\n' <<<"$depends" | sed 's/(.*)//; s/|.*//; s/ //g')
# shellcheck disable=SC2086
dpkg-query -s $names >"$root/var/lib/dpkg/status" || fail "a dependency is not installed here: $names"
# shellcheck disable=SC2086
for p in $(dpkg-query -W -f='${binary:Package}\n' $names); do : >"$root/var/lib/dpkg/info/$p.list"; done
dpkg_root() { dpkg --root="$root" --log=/dev/null --force-not-root "$@"; }
dpkg_root -i "$deb" >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "dpkg -i into a new root"; }
[[ "$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status} ${Version}' vorbel)" == "install ok installed $version" ]] \
  || fail "dpkg does not hold vorbel $version as installed"
dpkg_root --verify vorbel || fail "installed files differ from the package's checksums"
# Its run is kept in a store of the test's own, never in the user's.
env -u VORBEL_STORE XDG_DATA_HOME="$WORK/data" "$root/usr/bin/vorbel-bench" --host memory --test sprite --mode 320x240x32 --repetitions 1 --batches 1 --warmup 0 --format csv \
  >"$WORK/bench.csv" || fail "the installed vorbel-bench"
grep -q '^"sprite 320x240x32 window",.*,1,0,,,,,,$' "$WORK/bench.csv" || fail "the installed vorbel-bench's case: $(cat "$WORK/bench.csv")"
[[ -s "$WORK/data/vorbel/results.sqlite" ]] || fail "the installed vorbel-bench kept no result"
env -u DISPLAY -u WAYLAND_DISPLAY "$root/usr/bin/vorbel" 2>"$WORK/vorbel.err" && fail "vorbel without a display exits 0"
grep -q '^vorbel: no graphical display' "$WORK/vorbel.err" || fail "the installed vorbel says: $(cat "$WORK/vorbel.err")"
MANWIDTH=80 man -l "$root/usr/share/man/man1/vorbel.1.gz" 2>/dev/null | grep -q '^NAME' || fail "the installed man page"
dpkg_root --purge vorbel >"$WORK/dpkg.log" 2>&1 || { cat "$WORK/dpkg.log" >&2; fail "dpkg --purge"; }
left=$(cd "$root" && find . -path ./var/lib/dpkg -prune -o -print | grep -vx -e . -e ./var -e ./var/lib || true)
[[ -z "$left" ]] || fail "left behind after purging: $left"

# apt resolves the dependencies from this machine's archive.
apt-get install --simulate -qq "$deb" >"$WORK/apt.log" 2>&1 || { cat "$WORK/apt.log" >&2; fail "apt cannot install the package"; }
echo "package: lintian clean, one version and licence, installs, runs and purges in a throwaway root"
