#!/bin/sh
# Runs one fuzz target over its seed corpus for a number of seconds:
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [more libFuzzer options]
# New inputs go to BUILD_DIR/fuzz-corpus/TARGET (the seeds in fuzz/corpus stay as they are),
# crashes, slow units and out-of-memory inputs to BUILD_DIR/fuzz-artifacts/TARGET-*. Exits
# non-zero on a finding.
#
# Every target's inputs are cut to max_len bytes, and the largest picture such an input can
# make is small: 1 bit a pixel gives 65,536 pixels from 8 KB, and the fuzzed image plug-in
# takes at most 2^22 pixels (fuzz/CMakeLists.txt), which it decodes, packs and decodes again
# in well under a second and 200 MB. A unit that runs for 5 seconds (-timeout) or takes
# 1 GB (-rss_limit_mb for the whole process, -malloc_limit_mb for one allocation) therefore
# costs out of all proportion to its input, and is a finding like a crash.
set -eu
build=$1
target=$2
seconds=$3
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
case $target in
  palette_file) max_len=70000 ;;  # a BSAVE SCREEN7 file reaches its palette at 0xFA87
  convert_image | image_plugin) max_len=8192 ;;
  msx_plugin) max_len=140000 ;;  # two whole screen files of up to 7 + 65,536 bytes
  persist) max_len=1024 ;;
  *) max_len=4096 ;;
esac
work="$build/fuzz-corpus/$target"
artifacts="$build/fuzz-artifacts"
mkdir -p "$work" "$artifacts"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=5 \
  -rss_limit_mb=1024 -malloc_limit_mb=1024 -artifact_prefix="$artifacts/$target-" \
  -print_final_stats=1 "$@" "$work" "$root/fuzz/corpus/$target"
