#!/bin/sh
# Regenerates the built-in images: resources/KivStockIconData.h and the PNGs in data/icons/.
# Needs the music font data/kivofont.pfa. Run from anywhere; works on the source tree it lives in.
set -e
root=$(cd "$(dirname "$0")/.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
c++ -std=c++17 -O2 -Wall -Wextra -o "$tmp/make_icons" "$root/scripts/make_icons.cpp" \
    $(pkg-config --cflags --libs cairo cairo-ft freetype2) -lm
mkdir -p "$root/data/icons"
rm -f "$root"/data/icons/*.png
"$tmp/make_icons" "$root" "$@"
