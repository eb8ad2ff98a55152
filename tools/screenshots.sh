#!/usr/bin/env bash
# The real window's screenshots: month view, report and its curve, in the
# light and the dark theme, on a 1440 x 900 screen and a 900 px wide one (the
# page's one breakpoint). Each run is the smoke script's `screenshots` walk
# under its own virtual display.
#   tools/screenshots.sh APP OUT_FOLDER
set -euo pipefail
app=$(realpath "$1")
out=$(realpath -m "$2")
here=$(dirname "$(realpath "$0")")
mkdir -p "$out"
for size in 1440x900 900x860; do
  for theme in light dark; do
    TOVRA_SHOTS="$out" TOVRA_SHOTS_NAME="$theme-${size%%x*}" TOVRA_SHOTS_THEME="$theme" \
      xvfb-run -a -n 400 -s "-screen 0 ${size}x24" "$here/../tests/smoke/smoke.sh" "$app" screenshots
  done
done
echo "screenshots in $out"
