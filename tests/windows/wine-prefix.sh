#!/bin/sh
# Makes the Wine prefix that WINEPREFIX names, once per build folder: Wine's
# first start sets up a whole Windows folder tree, which takes a while. A
# prefix left half made (no mark file) is made again.
set -e
: "${WINEPREFIX:?WINEPREFIX names the Wine prefix to make}"
export WINEPREFIX
. "$(dirname "$0")/wine-env.sh"
mark="$WINEPREFIX/.tovra-ready"
if [ ! -f "$mark" ]; then
  rm -rf "$WINEPREFIX"
  # No display is needed: the set-up's windows are not shown.
  env -u DISPLAY -u WAYLAND_DISPLAY wineboot --init >/dev/null 2>&1
  wineserver --wait
fi
# Wine makes the profile's Desktop, Documents, Downloads, Music, Pictures and
# Videos links to the user's home folder: a program saving to its desktop or
# documents would write there. They become plain folders of the prefix (also
# in a prefix made before this was done).
for link in "$WINEPREFIX"/drive_c/users/*/*; do
  if [ -L "$link" ]; then
    rm -f "$link"
    mkdir "$link"
  fi
done
touch "$mark"
