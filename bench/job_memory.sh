#!/usr/bin/env bash
# Peak memory and wall time of quorlin-cli convert, for the bytes a pixel that convert --memory
# estimates with, and for batches of large pictures run at once:
#
#   bench/job_memory.sh [BUILD_DIR] [SIZE...]     (BUILD_DIR defaults to build/; SIZEs, the
#                                                  sides of square test pictures, 4096 8192)
#
# 1. Each format's route (PNG, baseline and progressive JPEG, lossy and lossless WebP, BMP,
#    GIF) on square pictures of each SIZE: peak RSS and bytes a pixel.
# 2. An animated WebP of a few dozen bytes whose canvas is 42784 x 5889 (252 megapixels),
#    alone, then two of them with -j 2 and with -j 2 --memory 3G.
# Needs GNU time (/usr/bin/time), ImageMagick's convert and python3; nothing is installed.
# The pictures are made in a temporary folder, removed at the end.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
[ $# -gt 0 ] && shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(4096 8192)
cli="$build/quorlin-cli"
[ -x "$cli" ] || { echo "job_memory.sh: no $cli; build quorlin-cli and quorlin_image first" >&2; exit 2; }
for tool in /usr/bin/time convert python3; do
  command -v "$tool" >/dev/null || { echo "job_memory.sh: needs $tool" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs quorlin-cli with the arguments and prints "peak-KB seconds".
measure() {
  /usr/bin/time -f "%M %e" -o "$work/time" "$cli" "$@" >/dev/null 2>"$work/err" ||
    { cat "$work/err" >&2; echo "job_memory.sh: quorlin-cli $* failed" >&2; exit 1; }
  cat "$work/time"
}

convert -seed 7 -size 1024x1024 plasma:fractal "$work/plasma.ppm"
printf '%-26s %10s %10s %8s %8s\n' picture pixels peak-MB B/pixel seconds
for side in "${sizes[@]}"; do
  convert "$work/plasma.ppm" -resize "${side}x${side}!" "$work/p.ppm"
  convert "$work/p.ppm" PNG24:"$work/p$side.png"
  convert "$work/p.ppm" -quality 90 "$work/p$side.jpg"
  convert "$work/p.ppm" -quality 90 -interlace Plane "$work/p$side-progressive.jpg"
  convert "$work/p.ppm" -quality 80 "$work/p$side.webp"
  convert "$work/p.ppm" -define webp:lossless=true "$work/p$side-lossless.webp"
  convert "$work/p.ppm" BMP3:"$work/p$side.bmp"
  convert "$work/p.ppm" -colors 256 "$work/p$side.gif"
  for f in p$side.png p$side.jpg p$side-progressive.jpg p$side.webp p$side-lossless.webp p$side.bmp p$side.gif; do
    read -r kb seconds < <(measure convert -q -o "$work/out" "$work/$f")
    printf '%-26s %10d %10d %8.2f %8s\n' "$f" $((side * side)) $((kb / 1024)) \
      "$(echo "$kb * 1024 / ($side * $side)" | bc -l)" "$seconds"
  done
done

python3 "$root/bench/huge_canvas_webp.py" 42784 5889 "$work/huge1.webp"
cp "$work/huge1.webp" "$work/huge2.webp"
echo
printf '%-40s %10s %8s\n' "42784 x 5889 animated WebP" peak-MB seconds
for args in "" "-j 2" "-j 2 --memory 3G"; do
  pictures="$work/huge1.webp"
  [ -n "$args" ] && pictures="$work/huge1.webp $work/huge2.webp"
  # shellcheck disable=SC2086 # the options and pictures are words
  read -r kb seconds < <(measure convert -q $args -o "$work/out" $pictures)
  printf '%-40s %10d %8s\n' "convert ${args:-(one picture)}" $((kb / 1024)) "$seconds"
done
