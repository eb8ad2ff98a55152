#!/usr/bin/env bash
# Renders the brand mark to the app's icons: PNGs at 16, 24, 32, 48, 64 and 256
# pixels and one .ico holding all six as 32-bit images with alpha.
# Needs rsvg-convert (librsvg2-bin) and icotool (icoutils). The outputs are committed.
set -euo pipefail
cd "$(dirname "$0")/.."
out=resources/icons
mkdir -p "$out"
pngs=()
for size in 16 24 32 48 64 256; do
  rsvg-convert --width "$size" --height "$size" --format png resources/tovra-journal.svg > "$out/tovra-journal-$size.png"
  pngs+=("$out/tovra-journal-$size.png")
done
# The 256 px image is stored as PNG inside the .ico, the others as 32-bit bitmaps.
icotool --create --output "$out/tovra-journal.ico" \
  "${pngs[0]}" "${pngs[1]}" "${pngs[2]}" "${pngs[3]}" "${pngs[4]}" --raw="${pngs[5]}"
