#!/bin/sh
# Checks the C and C++ sources against .clang-format with clang-format-14: lists the files
# whose formatting differs and fails. With --fix, formats them in place instead.
# Generated sources (output/rom/*_image.h) and the fuzz corpus are left alone.
# Usage: scripts/check_format.sh [--fix] [SOURCE_DIR]; exits 77 (skipped) without clang-format-14.
set -eu
fix=false
if [ "${1:-}" = "--fix" ]; then
  fix=true
  shift
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
format=${CLANG_FORMAT:-clang-format-14}
if ! command -v "$format" >/dev/null 2>&1; then
  echo "$format is not installed (Debian package clang-format-14; scripts/install-deps.sh test)" >&2
  # The check is skipped (77) where it cannot run; formatting cannot be done at all.
  if $fix; then exit 2; else exit 77; fi
fi

files=$(find base input output engine persist script app cli ui plugins tests bench fuzz \
  \( -name '*.h' -o -name '*.cpp' -o -name '*.c' \) -not -path 'fuzz/corpus/*' \
  -not -name '*_image.h' 2>/dev/null | sort)

if $fix; then
  # shellcheck disable=SC2086  # one word per file; the names hold no blanks
  "$format" -i --style=file $files
  echo "formatted $(printf '%s\n' $files | wc -l) files"
  exit 0
fi

# One run over every file: it names each place that differs.
# shellcheck disable=SC2086  # one word per file; the names hold no blanks
if report=$("$format" --style=file --dry-run -Werror $files 2>&1); then
  echo "every source formatted"
  exit 0
fi
named=$(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error:.*/\1/p' | sort -u)
if [ -z "$named" ]; then
  printf '%s\n' "$report" >&2
  exit 1
fi
for file in $named; do
  echo "$file: not formatted (scripts/check_format.sh --fix formats it)"
done
exit 1
