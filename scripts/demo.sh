#!/bin/sh
# Installs what the build needs, builds QUORLIN (quorlin-cli, the desktop program quorlin and
# the image plug-in) and converts bundled sample pictures (a PNG through the plug-in, and a
# BMP) to SCREEN5, SCREEN8 and SCREEN12 files with previews, printing where they went.
# The build folder and its options are those of scripts/test.sh, which goes on from here
# (the presets demo and test of CMakePresets.json).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh build
cmake --preset demo >/dev/null
cmake --build build -j"$(nproc)" --target quorlin-cli quorlin_image quorlin
mkdir -p out
for mode in SCREEN5 SCREEN8 SCREEN12; do
  ./build/quorlin-cli convert --set "screenMode=$mode" --preview -o "out/$mode" samples/coffee.png samples/coffee-256x212.bmp
done
echo "The MSX files and their previews are in $(pwd)/out"
