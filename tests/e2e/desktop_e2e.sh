#!/bin/sh
# The real desktop program in a real X window: started under Xvfb with a sample picture on
# its command line, driven with xdotool, checked with screenshots.
#   desktop_e2e.sh BUILD_DIR SAMPLES_DIR
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -eu
build=$1
samples=$2
for tool in Xvfb xdotool import compare convert; do
  command -v "$tool" >/dev/null 2>&1 || { echo "skipped: $tool is not installed"; exit 77; }
done

# --version and --help need no display at all.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$build/quorlin" --version) ||
  { echo "FAIL: quorlin --version without a display"; exit 1; }
case "$version" in "quorlin "*) ;; *) echo "FAIL: quorlin --version said: $version"; exit 1 ;; esac
env -u DISPLAY -u WAYLAND_DISPLAY "$build/quorlin" --help | grep -q "^Usage: quorlin" ||
  { echo "FAIL: quorlin --help without a display"; exit 1; }

work=$(mktemp -d)
xvfb_pid=""
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }

# Xvfb picks a free display and writes its number once it accepts clients; a busy machine
# may take seconds to get there.
Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 300); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$work/display" ] || { cat "$work/xvfb.log"; fail "Xvfb did not start"; }
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# A working folder whose setting files are present, so that only viewing writes nothing.
mkdir "$work/run"
cp "$samples/coffee-256x212.bmp" "$work/run/coffee.bmp"
"$build/quorlin-cli" summary >/dev/null
"$build/quorlin-cli" convert -q --set outputTarget=preview --save-setting "$work/run/QUORLIN.QLS" \
  --preview -o "$work/cli" "$work/run/coffee.bmp" || fail "quorlin-cli could not convert the sample"
printf '%s' "$build/plugin/" | head -c 259 > "$work/run/QUORLIN.CFG"
dd if=/dev/zero bs=1 count=$((260 - $(wc -c < "$work/run/QUORLIN.CFG"))) >> "$work/run/QUORLIN.CFG" 2>/dev/null
touch -d '2001-01-01' "$work/run/QUORLIN.QLS" "$work/run/QUORLIN.CFG"
before=$(ls -l --time-style=+%s "$work/run/QUORLIN.QLS" "$work/run/QUORLIN.CFG" | awk '{print $6, $7}')

(cd "$work/run" && exec "$build/quorlin" coffee.bmp 2>"$work/app.log") &
app_pid=$!

window=""
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^QUORLIN$' 2>/dev/null | head -n 1) || true
  [ -n "$window" ] && break
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$work/app.log"; fail "the main window did not appear"; }
xdotool windowfocus --sync "$window"
sleep 0.3

size() { xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'; }
# The client area is the bottom 512x424 (times the zoom) of the window, under the menu bar.
shot() {
  import -window "$window" "$work/window.png"
  geometry=$(size "$window")
  height=${geometry#*x}
  convert "$work/window.png" -gravity SouthWest -crop "$1+0+0" +repage "$2"
}

# Takes shots of the client area (SIZE) into SHOT until it equals EXPECTED, for up to 10 s,
# as a busy machine may repaint late; leaves the number of differing pixels in $differing.
shot_until_same() {
  for _ in $(seq 50); do
    shot "$1" "$2"
    differing=$(compare -metric AE "$2" "$3" "$work/diff.png" 2>&1 || true)
    [ "$differing" = "0" ] && return 0
    sleep 0.2
  done
}

# Tab hides the summary; the picture is then exactly the preview quorlin-cli writes.
xdotool key Tab
convert "$work/cli/coffee.preview.bmp" "$work/preview.png"
shot_until_same 512x424 "$work/client.png" "$work/preview.png"
[ "$differing" = "0" ] || fail "the window differs from the quorlin-cli preview in $differing pixels"

# F7 doubles the client area.
xdotool key F7
for _ in $(seq 100); do
  geometry=$(size "$window")
  [ "${geometry%x*}" = 1024 ] && break
  sleep 0.1
done
[ "${geometry%x*}" = 1024 ] || fail "zoom up gave a window of $geometry"
convert "$work/client.png" -scale 200% "$work/doubled.png"
shot_until_same 1024x848 "$work/zoomed.png" "$work/doubled.png"
[ "$differing" = "0" ] || fail "the zoomed picture differs from the doubled one in $differing pixels"

# Ctrl+O shows the original-file window.
xdotool key ctrl+o
original=""
for _ in $(seq 300); do
  original=$(xdotool search --onlyvisible --name '^Original File$' 2>/dev/null | head -n 1) || true
  [ -n "$original" ] && break
  sleep 0.1
done
[ -n "$original" ] || fail "Ctrl+O did not show the original-file window"

# Alt+F, X ends the program with status 0, writing no setting file.
xdotool windowfocus --sync "$window"
xdotool key alt+f
sleep 0.5
xdotool key x
status=0
for _ in $(seq 300); do
  kill -0 "$app_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$app_pid" 2>/dev/null && fail "Alt+F X did not end the program"
wait "$app_pid" || status=$?
app_pid=""
[ "$status" = 0 ] || fail "the program ended with status $status"
after=$(ls -l --time-style=+%s "$work/run/QUORLIN.QLS" "$work/run/QUORLIN.CFG" | awk '{print $6, $7}')
[ "$before" = "$after" ] || fail "a setting file was written at exit"
echo "desktop program: preview, zoom, original-file window and exit as expected"
