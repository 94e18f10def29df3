#!/bin/sh
# Checks the Debian package that scripts/package.sh built: its desktop entry, metainfo, MIME
# types and manual pages validate, and its programs work from the installed layout. The
# package is unpacked into a scratch root (dpkg-deb -x), where quorlin-cli, with no plug-in
# folder beside it, finds its plug-ins in libdir: it converts a PNG to an .SC5, converts that
# .SC5 to SCREEN8 and makes the .SC5's thumbnail.
# Both packages are unpacked into the one root; quorlin-cli's alone must not depend on Qt.
#   scripts/check_package.sh
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd)
cli_deb=$(ls dist/quorlin-cli_*.deb | head -n 1)
desktop_deb=$(ls dist/quorlin_*.deb | head -n 1)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
root=$scratch/root
dpkg-deb -x "$cli_deb" "$root"
dpkg-deb -x "$desktop_deb" "$root"
share=$root/usr/share
bin=$root/usr/bin
fail() { echo "check_package: $*" >&2; exit 1; }

echo "== the command-line package needs no Qt; the desktop one needs it"
dpkg-deb -f "$cli_deb" Depends | grep -qi 'qt' && fail "quorlin-cli depends on Qt: $(dpkg-deb -f "$cli_deb" Depends)"
dpkg-deb -f "$desktop_deb" Depends | grep -q 'quorlin-cli (= ' || fail "quorlin does not depend on quorlin-cli"
dpkg-deb -c "$cli_deb" | grep -q 'usr/bin/quorlin$' && fail "quorlin-cli holds the desktop program"

echo "== desktop-file-validate, appstreamcli validate"
desktop-file-validate "$share/applications/org.quorlin.Quorlin.desktop"
appstreamcli validate --no-net "$share/metainfo/org.quorlin.Quorlin.metainfo.xml"

echo "== MIME types"
mkdir -p "$scratch/mime/packages"
cp "$share/mime/packages/quorlin.xml" "$scratch/mime/packages/"
# The scratch database lies outside XDG_DATA_DIRS, which is all it may say about it.
XDG_DATA_DIRS=$scratch XDG_DATA_HOME=$scratch update-mime-database "$scratch/mime" > "$scratch/mime.log" 2>&1 ||
  { cat "$scratch/mime.log"; fail "update-mime-database failed"; }
[ ! -s "$scratch/mime.log" ] || { cat "$scratch/mime.log"; fail "update-mime-database complained"; }
for glob in '*.sc5' '*.src' '*.s51' '*.sc0' '*.pl5'; do
  grep -q ":$glob\$" "$scratch/mime/globs2" || fail "no MIME type for $glob"
done
grep -q 'image/x-msx-screen' "$scratch/mime/magic" || fail "no BSAVE header magic"
# A screen file is known by its name, and by its BSAVE header without one.
sample=$(mktemp -d "$scratch/types.XXXXXX")
printf '\376\000\000\377\151\000\000' > "$sample/picture.sc5"
head -c 27136 /dev/zero >> "$sample/picture.sc5"
cp "$sample/picture.sc5" "$sample/noname"
for file in picture.sc5 noname; do
  type=$(XDG_DATA_DIRS="$scratch:/usr/share" XDG_DATA_HOME=$scratch gio info -a standard::content-type \
    "$sample/$file" | sed -n 's/.*content-type: //p')
  [ "$type" = image/x-msx-screen ] || fail "$file is taken for $type"
done

echo "== manual pages"
for page in quorlin quorlin-cli; do
  warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
    "$share/man/man1/$page.1.gz" 2>&1 > /dev/null) || fail "man $page failed"
  [ -z "$warnings" ] || fail "man $page: $warnings"
done
"$bin/quorlin-cli" help script > "$scratch/script.txt"
zcat "$share/man/man1/quorlin-cli.1.gz" > "$scratch/quorlin-cli.1"
for word in $(grep -E '^  [A-Z;]' "$scratch/script.txt" | awk '{print $1}'); do
  grep -q -- "$word" "$scratch/quorlin-cli.1" || fail "quorlin-cli(1) lacks the script command $word"
done

echo "== bash completion"
bash -c ". /usr/share/bash-completion/bash_completion && . '$share/bash-completion/completions/quorlin-cli' && complete -p quorlin-cli" > /dev/null

echo "== the installed programs"
# The C++ runtime is Debian's shared one, and no .comment section is left.
for elf in "$bin/quorlin-cli" "$bin/quorlin" "$root"/usr/lib/*/quorlin/plugin/*.spi; do
  readelf -d "$elf" | grep -q 'NEEDED.*libstdc++' || fail "$elf does not use the shared libstdc++"
  readelf -S "$elf" | grep -q ' \.comment' && fail "$elf keeps its .comment section"
done
[ ! -e "$bin/plugin" ] || fail "a plug-in folder lies beside the installed programs"
ls "$root"/usr/lib/*/quorlin/plugin/quorlin_image.spi "$root"/usr/lib/*/quorlin/plugin/quorlin_msx.spi > /dev/null
work=$scratch/work
mkdir -p "$work"
cp "$repo/samples/coffee.png" "$work/"
cd "$work"
"$bin/quorlin-cli" convert -q --set resize=on coffee.png
[ -s coffee.SC5 ] || fail "the PNG did not convert"
"$bin/quorlin-cli" convert -q -o sc8 --set screenMode=8 coffee.SC5
[ -s sc8/coffee.SR8 ] || fail "the .SC5 did not convert to SCREEN8"
"$bin/quorlin-cli" thumbnail -s 128 coffee.SC5 coffee-thumbnail.png
file coffee-thumbnail.png | grep -q 'PNG image data, 128 x 106' || fail "no 128x106 thumbnail: $(file coffee-thumbnail.png)"
exec_line=$(grep '^Exec=' "$share/thumbnailers/quorlin.thumbnailer")
[ "$exec_line" = "Exec=quorlin-cli thumbnail -q -s %s %i %o" ] || fail "thumbnailer runs $exec_line"

# The menu entry as a file manager starts it for a PNG (gio launch), under Xvfb: the
# program's main window shows, working in the user's own folder, created for it.
if command -v Xvfb > /dev/null && command -v xdotool > /dev/null; then
  echo "== the menu entry opens a PNG"
  display=90
  while [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
  xvfb=$!
  trap 'kill $xvfb 2>/dev/null || true; rm -rf "$scratch"' EXIT
  for _ in 1 2 3 4 5 6 7 8 9 10; do DISPLAY=":$display" xdpyinfo > /dev/null 2>&1 && break; sleep 0.5; done
  mkdir -p "$scratch/home" "$scratch/runtime"
  chmod 700 "$scratch/runtime"
  DISPLAY=":$display" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/config" \
    XDG_RUNTIME_DIR="$scratch/runtime" PATH="$bin:$PATH" \
    gio launch "$share/applications/org.quorlin.Quorlin.desktop" "$work/coffee.png" > /dev/null 2>&1 &
  window=""
  for _ in $(seq 120); do
    window=$(DISPLAY=":$display" xdotool search --onlyvisible --name '^QUORLIN$' 2>/dev/null | head -n 1) || true
    [ -n "$window" ] && break
    sleep 0.5
  done
  [ -n "$window" ] || fail "the menu entry did not open the PNG"
  [ -d "$scratch/home/config/quorlin" ] || fail "the menu entry did not work in the user's folder"
  pid=$(DISPLAY=":$display" xdotool getwindowpid "$window" 2>/dev/null) || pid=""
  [ -z "$pid" ] || [ "$(readlink "/proc/$pid/cwd")" = "$scratch/home/config/quorlin" ] ||
    fail "the program works in $(readlink "/proc/$pid/cwd")"
  [ -z "$pid" ] || kill "$pid"
fi
echo "packages checked: $cli_deb $desktop_deb"
