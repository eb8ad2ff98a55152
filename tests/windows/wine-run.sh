#!/bin/sh
# Runs one Windows program under Wine, quietly, in the prefix that WINEPREFIX
# names (the build folder's own, made by wine-prefix.sh). CTest's emulator for
# the Windows build.
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to run in}"
export WINEPREFIX
. "$(dirname "$0")/wine-env.sh"
# One Wine session per program: a server that ends with its last program, so
# the next one starts afresh with its own display (or none). A session set up
# without a display cannot show windows later.
wineserver -p0 2>/dev/null || true
status=0
wine "$@" || status=$?
wineserver -w
exit "$status"
