#!/bin/sh
# Runs one Windows program under Wine, quietly, in the prefix that WINEPREFIX
# names (the build folder's own, made by wine-prefix.sh). CTest's emulator for
# the Windows build.
set -e
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to run in}"
export WINEPREFIX
# No Wine log lines; no offer to install Mono or Gecko, which nothing here uses.
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
exec wine "$@"
