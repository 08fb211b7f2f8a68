#!/usr/bin/env bash
# Draws the page's app icons with ImageMagick: a light green euro sign on black, as the
# program's own text stands, in the 192 and 512 pixel sizes and a maskable one whose sign
# keeps to the middle that every mask shape leaves. The PNGs are committed beside this
# script; run it again only to change them.
# Usage: web/make_icons.sh
# Needs: ImageMagick's convert and the DejaVu fonts (fonts-dejavu-core).
set -euo pipefail
cd "$(dirname "$0")"
command -v convert >/dev/null || { echo "make_icons: ImageMagick's convert is not installed" >&2; exit 1; }

# size, share of the side the sign's height takes, file
draw() {
  local size=$1 share=$2 file=$3
  convert -size "${size}x${size}" xc:black -font DejaVu-Sans-Mono-Bold -fill '#55ff55' \
    -gravity center -pointsize "$((size * share / 100))" -annotate +0+0 '€' \
    -strip -define png:exclude-chunks=date,time -colors 32 "PNG8:$file"
}
draw 192 80 icon-192.png
draw 512 80 icon-512.png
draw 512 50 icon-maskable-512.png
