#!/bin/sh
# Runs one fuzz target over its seed corpus for a number of seconds:
#   fuzz/run.sh BUILD_DIR TARGET SECONDS [more libFuzzer options]
# New inputs go to BUILD_DIR/fuzz-corpus/TARGET (the seeds in fuzz/corpus stay as they are),
# crashes to BUILD_DIR/fuzz-artifacts/TARGET-crash-*. Exits non-zero on a finding.
set -eu
build=$1
target=$2
seconds=$3
shift 3
root=$(cd "$(dirname "$0")/.." && pwd)
case $target in
  palette_file) max_len=70000 ;;  # a BSAVE SCREEN7 file reaches its palette at 0xFA87
  convert_image | image_plugin) max_len=8192 ;;
  persist) max_len=1024 ;;
  *) max_len=4096 ;;
esac
work="$build/fuzz-corpus/$target"
artifacts="$build/fuzz-artifacts"
mkdir -p "$work" "$artifacts"
exec "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$max_len" -timeout=30 \
  -rss_limit_mb=4096 -artifact_prefix="$artifacts/$target-" -print_final_stats=1 "$@" \
  "$work" "$root/fuzz/corpus/$target"
