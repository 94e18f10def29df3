#!/bin/sh
# Takes the README's screenshots of the desktop program under Xvfb: the main window with a
# preview and its summary, Show on MSX with openMSX beside it (when openMSX is installed), the
# original-file window with the eyedropper open, and the settings dialog as the Setting command
# and a reconversion open it, the latter also after Auto; and openMSX's own screenshot of a SCREEN12 cartridge ROM.
#   scripts/screenshots.sh [BUILD_DIR]      (writes docs/images/*.png)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
out="$root/docs/images"
mkdir -p "$out"
work=$(mktemp -d)
display=:77
Xvfb "$display" -screen 0 1280x960x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
cp "$root/samples/coffee-256x212.bmp" "$work/coffee.bmp"
cd "$work"
"$build/quorlin" coffee.bmp &
app=$!
sleep 2
window=$(xdotool search --onlyvisible --name '^QUORLIN$' | head -n 1)
xdotool windowmove "$window" 0 0
sleep 0.5
import -window "$window" "$out/main-window.png"
if command -v openmsx >/dev/null; then
  # Show on MSX (Ctrl+M): openMSX with the preview's cartridge ROM, over the main window.
  xdotool windowfocus --sync "$window"
  xdotool key ctrl+m
  for _ in $(seq 100); do
    msx=$(xdotool search --class '^openmsx$' | tail -n 1) && [ -n "$msx" ] && break
    sleep 0.1
  done
  xdotool windowmove "$msx" 320 160
  sleep 10  # C-BIOS shows its logo first; the OSD fades
  import -window root -crop 960x640+0+0 +repage -colors 255 PNG8:"$out/show-on-msx.png"
  kill "$(xdotool getwindowpid "$msx")"
  # openMSX's own screenshot of a SCREEN12 ROM, headless, after 6 emulated seconds.
  "$build/quorlin-cli" convert -q --rom --set screenMode=12 --set resize=on \
    --set outputTarget=1 -o "$work/rom" "$root/samples/chelsea.bmp"
  cat > "$work/shot.tcl" <<TCL
set renderer SDL
set throttle off
after time 5.8 { set throttle on }
after time 6 { screenshot -raw -doublesize "$out/openmsx-screen12.png"; exit }
TCL
  SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy openmsx -machine C-BIOS_MSX2+ \
    -cart "$work/rom/chelsea.rom" -romtype ASCII16 -script "$work/shot.tcl" >/dev/null 2>&1
fi
xdotool windowfocus --sync "$window"
xdotool key ctrl+o
sleep 1
original=$(xdotool search --onlyvisible --name '^Original File$' | head -n 1)
xdotool windowmove "$original" 0 0
sleep 0.5
xdotool mousemove --window "$original" 120 60 click 1 &
sleep 1.5
spoit=$(xdotool search --onlyvisible --name '^Spoit mode$' | head -n 1)
xdotool windowmove "$spoit" 276 20
sleep 0.5
# The original-file window and the eyedropper beside it, as one picture (no window manager
# runs here, so the windows have no frames).
import -window root -crop 680x240+0+0 +repage "$out/original-eyedropper.png"
xdotool key Return
sleep 0.5
# The settings dialog opened by the Setting command (Ctrl+E), cancelled afterwards.
xdotool windowfocus --sync "$window"
xdotool key ctrl+e
sleep 1.5
dialog=$(xdotool search --onlyvisible --name '^Default$' | head -n 1)
xdotool windowmove "$dialog" 0 0
sleep 0.5
import -window "$dialog" "$out/setting-default.png"
xdotool key Escape
sleep 0.5
# A left click on the preview (below the original-file window): the Reconvert dialog on the preview's palette, with entry 1 made
# "no use" and entry 3 "customize color" by right clicks on their swatches (the colour panel's
# top-left corner lies at 23,341 in the dialog, each swatch is 42 pixels square).
xdotool mousemove --window "$window" 400 300 click 1
sleep 1.5
dialog=$(xdotool search --onlyvisible --name '^Reconvert$' | head -n 1)
xdotool windowmove "$dialog" 0 0
sleep 0.5
xdotool mousemove --window "$dialog" 86 362 click 3
xdotool mousemove --window "$dialog" 170 362 click 3 click 3
xdotool mousemove --window "$dialog" 600 20
sleep 0.5
import -window "$dialog" "$out/setting-reconvert.png"
# The live preview beside the controls after "Auto" (Alt+A) has filled the working copy with
# the setting that scores best for the picture.
xdotool key alt+a
sleep 6
xdotool mousemove --window "$dialog" 600 20
sleep 0.5
import -window "$dialog" "$out/setting-live-preview.png"
xdotool key Escape
sleep 0.5
xdotool windowfocus --sync "$window"
xdotool key alt+f
sleep 0.5
xdotool key a
sleep 1
script=$(xdotool search --onlyvisible --name '^Script window$' | head -n 1)
xdotool windowmove "$script" 0 0
xdotool windowsize "$script" 560 300
sleep 0.5
xdotool type --delay 5 '; SCREEN8, error diffusion 0.300, for every picture dropped here'
xdotool key Return
xdotool type --delay 5 'SCREEN 8'
xdotool key Return
xdotool type --delay 5 'GOSAVAL 300'
xdotool key Return
xdotool type --delay 5 'CONVERT'
sleep 0.5
import -window "$script" "$out/script-window.png"
kill $app 2>/dev/null || true
echo "screenshots in $out"
