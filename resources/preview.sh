#!/usr/bin/env bash
# Draws every picture and the icon as PNG files into a folder, to look at
# after changing the generator. With ImageMagick's `convert` at hand it adds
# copies blown up four times (*-x4.png).
#   resources/preview.sh [out-dir]        (default: build/resources-preview)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build/resources-preview}
cxx=${CXX:-c++}

# resgen is compiled on its own, so that a preview needs no configured build.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$cxx" -std=c++20 -O2 -Wall -Wextra -Wpedantic -Werror -I"$root" \
  "$root"/resources/generator/*.cpp "$root"/platform/forms/BuiltinFont.cpp -o "$work/resgen"
"$work/resgen" preview "$out"

if command -v convert >/dev/null; then
  for picture in "$out"/*.png; do
    case $picture in *-x4.png) continue ;; esac
    convert "$picture" -scale 400% "${picture%.png}-x4.png"
  done
fi
echo "Pictures written to $out"
