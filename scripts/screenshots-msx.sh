#!/bin/sh
# Takes the README's pictures of MSX screen files: an .SC5 opened in the desktop program's
# original-file window (under Xvfb), and the thumbnail quorlin-cli makes of an interlaced
# SCREEN7 pair. BIN_DIR holds quorlin and quorlin-cli: the build folder, or the usr/bin of the
# package unpacked with dpkg-deb -x, whose programs find their plug-ins in the installed layout.
#   scripts/screenshots-msx.sh [BIN_DIR]      (writes docs/images/original-sc5.png and
#                                              docs/images/thumbnail-sc7-pair.png)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/images"
mkdir -p "$out"
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
# The MSX files: the 256x212 sample as SCREEN5, the 512x424 one as an interlaced SCREEN7 pair.
cp "$root/samples/coffee-256x212.bmp" coffee.bmp
cp "$root/samples/coffee-512x424.bmp" coffee7.bmp
"$bin/quorlin-cli" convert -q coffee.bmp
"$bin/quorlin-cli" convert -q --set screenMode=7 --set interlace=on coffee7.bmp
rm coffee.bmp coffee7.bmp
"$bin/quorlin-cli" thumbnail -s 256 coffee7.S71 "$out/thumbnail-sc7-pair.png"

# A free display.
display=77
while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1280x960x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
for _ in 1 2 3 4 5 6 7 8 9 10; do xdpyinfo > /dev/null 2>&1 && break; sleep 0.5; done
# The .SC5 converts (to SCREEN5 again, the default setting) as the program starts; Ctrl+O
# shows the picture it was converted from, the .SC5 as the MSX shows it.
"$bin/quorlin" coffee.SC5 &
app=$!
window=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  window=$(xdotool search --onlyvisible --name '^QUORLIN$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
  sleep 0.5
done
[ -n "$window" ] || { echo "the main window did not appear" >&2; exit 1; }
xdotool windowmove "$window" 0 0
sleep 1
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
sleep 1.5
original=$(xdotool search --onlyvisible --name '^Original File$' | head -n 1)
xdotool windowmove "$original" 0 0
sleep 1
import -window "$original" "$out/original-sc5.png"
kill $app 2>/dev/null || true
echo "pictures in $out"
