#!/usr/bin/env bash
# Makes one contact sheet per picture set of data/graphics with ImageMagick's
# montage, to look at the generated pictures: tools/contact_sheet.sh <out dir>
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:?usage: tools/contact_sheet.sh <out dir>}
mkdir -p "$out"
g=data/graphics
sheet() {  # name, tile geometry, files...
  local name=$1 geom=$2
  shift 2
  montage -background '#5a7a4a' -fill white -font DejaVu-Sans -pointsize 10 -label '%t' -geometry "$geom" -tile 10x "$@" "$out/$name.png"
}
sheet misc '+4+4' "$g"/misc/*.png
sheet stats '+4+4' "$g"/stats/*.png "$g"/army*.png
sheet mouse_explosions '64x64+4+4' "$g"/mouse/*.png "$g"/explosions/explode1/*.png
sheet nuke '+2+2' "$g"/explosions/nuke/*.png
sheet tiles '64x64+4+4' "$g"/tiles/land/*.png "$g"/tiles/river/*.png "$g"/tiles/sea/*.png \
  "$g"/tiles/shoal/*.png "$g"/tiles/buildings/*.png "$g"/tiles/special/*.png
sheet bigunits '+4+4' "$g"/units/big/*.png
for d in "$g"/units/unit*; do
  sheet "$(basename "$d")" '64x64+2+2' "$d"/*.png
done
echo "sheets in $out"
