#!/bin/sh
# Screenshots of the desktop program's message boxes, main window and settings dialog under
# Xvfb (1920x1080) with the openbox window manager, to be looked at after a change to them:
#   scripts/screenshots-desktop.sh OUT_DIR [BUILD_DIR]
# Needs Xvfb, openbox, xdotool, xclip and ImageMagick. The pictures:
#   box-*.png        the message boxes: a click before a picture is open, F1 without a program
#                    to show the manual, Show on MSX without openMSX, a script's MSG in
#                    Japanese and "End of script."
#   main-cut.png     a 600x400 photo converted with Size Adjust off: the status line says so
#   main-zoom3.png, main-zoom4.png   the whole screen at zoom x3 and x4
#   paste.png        a pasted picture on view while its save dialog asks for a name
#   dialog-*.png     the settings dialog: as opened, while Auto runs, after Auto, after Esc
#                    cancelled Auto, in SCREEN12 (greyed sliders), SCREEN7 stripes in the live
#                    preview, Reconvert after ticking Size Adjust
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
out=$(mkdir -p "$1" && cd "$1" && pwd)
build=$(cd "${2:-$root/build}" && pwd)
work=$(mktemp -d)
display=:79
Xvfb "$display" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app=""
trap 'kill $app 2>/dev/null || true; kill $wm 2>/dev/null || true; kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
export DISPLAY=$display
sleep 1
openbox >/dev/null 2>&1 &
wm=$!
sleep 1

# Waits for a visible window whose name matches and prints its id.
window() {
  for _ in $(seq 100); do
    w=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1) || true
    [ -n "$w" ] && { echo "$w"; return 0; }
    sleep 0.1
  done
  echo "no window $1" >&2
  return 1
}
# The window with its frame.
shot() {
  sleep 0.5
  import -frame -window "$2" "$out/$1.png"
}
screen() {
  sleep 0.8
  import -window root "$out/$1.png"
}

cd "$work"
convert "$root/samples/chelsea.bmp" -resize '600x400!' BMP3:photo.bmp
convert -size 1x1 xc:red xc:blue +append -write mpr:s +delete -size 512x212 tile:mpr:s BMP3:stripes.bmp
"$build/quorlin-cli" convert --set screenMode=SCREEN7 --save-setting s7.QLS >/dev/null
"$build/quorlin-cli" convert --set screenMode=SCREEN12 --save-setting s12.QLS >/dev/null
# A script whose MSG says something in Japanese (Shift-JIS).
printf 'MSG "テスト 日本語"\r\n' | iconv -f UTF-8 -t CP932 > msg.TXT

# No program opens the manual (no xdg-open on the path) and openMSX cannot be started.
PATH=/nowhere QUORLIN_OPENMSX=/nowhere/openmsx "$build/quorlin" &
app=$!
main=$(window '^QUORLIN$')
xdotool windowmove "$main" 0 0
sleep 0.5

xdotool mousemove --window "$main" 200 200 click 1
shot box-click-before-open "$(window '^Warning$')"
xdotool key Return
xdotool windowfocus --sync "$main"
xdotool key F1
shot box-help "$(window '^Information$')"
xdotool key Return

# A 600x400 photo with Size Adjust off (the default): its top-left corner, and the status line.
xdotool windowfocus --sync "$main"
xdotool key alt+f o
open=$(window '^Open File$')
sleep 0.5
xdotool type --delay 5 "$work/photo.bmp"
xdotool key Return
sleep 2
shot main-cut "$main"

xdotool windowfocus --sync "$main"
xdotool key ctrl+m
shot box-emulator "$(window '^Error$')"
xdotool key Return

xdotool windowfocus --sync "$main"
xdotool key F7 F7
screen main-zoom3
xdotool key F7
screen main-zoom4
xdotool key F7
sleep 0.5

# The settings dialog with the picture beside it. In SCREEN12 (from a setting file) the palette
# sliders and their values are greyed; Auto runs long enough there to be seen running, then
# cancelled with Esc, then run to its end and undone with Ctrl+Z.
xdotool windowfocus --sync "$main"
xdotool key ctrl+e
dialog=$(window '^Default$')
xdotool windowmove "$dialog" 0 0
sleep 1.5
shot dialog-default "$dialog"
xdotool key alt+l
window '^Open File$' >/dev/null
sleep 0.5
xdotool type --delay 5 "$work/s12.QLS"
xdotool key Return
sleep 1.5
shot dialog-screen12 "$dialog"
xdotool key alt+a
shot dialog-auto-running "$dialog"
xdotool key Escape
shot dialog-auto-cancelled "$dialog"
xdotool key alt+a
sleep 12
shot dialog-auto-done "$dialog"
xdotool key ctrl+z
shot dialog-auto-undone "$dialog"
xdotool key Escape
sleep 0.5

# Red and blue columns in SCREEN7: the live preview shows the stripes.
xdotool windowfocus --sync "$main"
xdotool key alt+f o
window '^Open File$' >/dev/null
sleep 0.5
xdotool type --delay 5 "$work/stripes.bmp"
xdotool key Return
sleep 1.5
xdotool windowfocus --sync "$main"
xdotool key ctrl+r
dialog=$(window '^Reconvert$')
xdotool windowmove "$dialog" 0 0
xdotool key alt+l
window '^Open File$' >/dev/null
sleep 0.5
xdotool type --delay 5 "$work/s7.QLS"
xdotool key Return
sleep 2
shot dialog-screen7-stripes "$dialog"
xdotool key Escape
sleep 0.5

# Reconvert the photo: Size Adjust ticked, the swatches follow the live preview's palette.
xdotool windowfocus --sync "$main"
xdotool key Left
sleep 0.5
xdotool key ctrl+r
dialog=$(window '^Reconvert$')
xdotool windowmove "$dialog" 0 0
sleep 1.5
shot dialog-reconvert-before "$dialog"
# "Size Adjust" lies at 30,253 in the dialog.
xdotool mousemove --window "$dialog" 30 253 click 1
xdotool mousemove --window "$dialog" 700 300
sleep 2
shot dialog-reconvert-size-adjust "$dialog"
xdotool key Escape
sleep 0.5

# A pasted picture is shown before its name is asked (Auto file name is off for it).
convert "$root/samples/coffee-256x212.bmp" png:- | xclip -selection clipboard -t image/png -i
xdotool windowfocus --sync "$main"
xdotool key ctrl+v
save=$(window '^Save As$')
xdotool windowmove "$save" 560 0
screen paste
xdotool key Escape
sleep 0.5

# The script window: a Japanese MSG, then "End of script."
xdotool windowfocus --sync "$main"
xdotool key alt+f a
script=$(window '^Script window$')
xdotool key alt+f o
window '^Load Script File$' >/dev/null
sleep 0.5
xdotool type --delay 5 "$work/msg.TXT"
xdotool key Return
sleep 0.5
xdotool windowfocus --sync "$script"
xdotool key alt+r
shot box-script-msg "$(window '^Message$')"
xdotool key Return
shot box-end-of-script "$(window '^Error$')"
xdotool key Return
echo "screenshots in $out"
