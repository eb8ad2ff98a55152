#!/bin/sh
# Makes the Wine prefix that WINEPREFIX names, once per build folder: Wine's
# first start sets up a whole Windows folder tree, which takes a while. A
# prefix left half made (no mark file) is made again.
set -e
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to make}"
export WINEPREFIX
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
mark="$WINEPREFIX/.tovra-ready"
[ -f "$mark" ] && exit 0
rm -rf "$WINEPREFIX"
# No display is needed: the set-up's windows are not shown.
env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1
wineserver --wait
touch "$mark"
