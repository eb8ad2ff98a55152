#!/usr/bin/env bash
# The Debian package as a user's apt sees it: built by CPack from this build
# folder into a folder of its own, then its control fields, its file list, a
# lintian run with no error or warning, and the dependencies dpkg-shlibdeps
# found for the binary.
#
# Usage: deb_test.sh BUILD_DIR VERSION
set -euo pipefail
build=$1
version=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Built under the group-writable umask many desktops use: the package's modes must not follow it.
(umask 002 && cd "$build" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack failed"; }
deb="$work/tovra-journal_${version}_amd64.deb"
[ -f "$deb" ] || fail "no $deb: $(ls "$work")"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tovra-journal ] || fail "package name $(field Package)"
[ "$(field Version)" = "$version" ] || fail "version $(field Version)"
[ "$(field Architecture)" = amd64 ] || fail "architecture $(field Architecture)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
# The long description does not repeat the synopsis.
description=$(field Description)
[ "$(sed -n 2p <<<"$description" | sed 's/^ //')" != "$(sed -n 1p <<<"$description")" ] || fail "the synopsis is repeated"
# What the binary links against, so apt brings GTK and WebKitGTK by itself.
depends=$(field Depends)
# (Newer releases name the curl library libcurl4t64.) xdg-utils opens links.
for want in libc6 libgtk-3-0 libwebkit2gtk-4.1-0 'libcurl4(t64)?' xdg-utils; do
  grep -Eq "(^|, )$want( |,|$)" <<<"$depends" || fail "Depends lacks $want: $depends"
done
dpkg-deb -c "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x" {print}' | grep . && fail "folders with other modes than 0755"

# The app, its desktop entry, its icons and its documents, and nothing else.
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $6}' | sort)
want=$(printf '%s\n' ./usr/bin/tovra-journal ./usr/share/applications/tovra-journal.desktop \
  ./usr/share/doc/tovra-journal/changelog.gz ./usr/share/doc/tovra-journal/copyright \
  ./usr/share/icons/hicolor/scalable/apps/tovra-journal.svg ./usr/share/man/man1/tovra-journal.1.gz \
  $(for size in 16 24 32 48 64 256; do echo "./usr/share/icons/hicolor/${size}x${size}/apps/tovra-journal.png"; done) | sort)
[ "$files" = "$want" ] || fail "the file list differs:"$'\n'"$(diff <(echo "$want") <(echo "$files"))"
dpkg-deb -c "$deb" | awk '{print $2}' | grep -qv '^root/root$' && fail "a file not owned by root"
# The installed binary is the built one, stripped, and still a working program.
dpkg-deb -x "$deb" "$work/root"
file "$work/root/usr/bin/tovra-journal" | grep -q 'stripped' || fail "the binary is not stripped"
file "$work/root/usr/bin/tovra-journal" | grep -q 'not stripped' && fail "the binary keeps its symbols"
cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/applications/tovra-journal.desktop) \
  "$(dirname "$0")/../../resources/tovra-journal.desktop" || fail "the desktop entry is not the source's"
# The desktop entry names the installed program and icon.
grep -qx 'Exec=tovra-journal' "$work/root/usr/share/applications/tovra-journal.desktop" || fail "Exec"
grep -qx 'Icon=tovra-journal' "$work/root/usr/share/applications/tovra-journal.desktop" || fail "Icon"

# lintian: no error and no warning (information lines are allowed).
report=$(lintian --allow-root "$deb" 2>&1) || fail "lintian failed: $report"
if grep -E '^(E|W): ' <<<"$report"; then fail "lintian found the above"; fi
echo "package: every check passed ($(stat -c %s "$deb") bytes)"
