#!/bin/sh
# Runs one Windows program under Wine at another screen scale: in a copy of
# the build's prefix (WINEPREFIX) whose LogPixels is DPI, so the shared prefix
# keeps 96 dpi. Usage: wine-run-at-dpi.sh DPI PROGRAM [ARG...]
set -e
: "${WINEPREFIX:?WINEPREFIX names the build's Wine prefix}"
dpi=$1
shift
work=$(mktemp -d)
trap 'WINEPREFIX="$work/wine" wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
cp -a "$WINEPREFIX" "$work/wine"
export WINEPREFIX="$work/wine"
. "$(dirname "$0")/wine-env.sh"
wineserver -p0 2>/dev/null || true
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
wineserver -w
status=0
TOVRA_EXPECT_DPI="$dpi" "$(dirname "$0")/wine-run.sh" "$@" || status=$?
exit "$status"
