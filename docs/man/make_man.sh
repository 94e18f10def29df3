#!/bin/sh
# Builds a manual page: the scdoc source with the lines @FIELDS@ and @SCRIPT@ replaced by
# literal blocks of `quorlin-cli fields` and `quorlin-cli help script`, then compressed.
#   make_man.sh QUORLIN_CLI SOURCE.scd OUTPUT.1.gz
set -eu
cli=$1
source=$2
output=$3
tmp=$output.tmp
literal() {
  printf '```\n'
  "$cli" "$@" | sed 's/\\/\\\\/g'
  printf '```\n'
}
fields=$(literal fields | sed 1,2d | sed '1s/^/```\n/')
script=$(literal help script)
while IFS= read -r line; do
  case $line in
    @FIELDS@) printf '%s\n' "$fields" ;;
    @SCRIPT@) printf '%s\n' "$script" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$source" | scdoc > "$tmp.1"
gzip -9n -c "$tmp.1" > "$tmp"
rm -f "$tmp.1"
mv "$tmp" "$output"
