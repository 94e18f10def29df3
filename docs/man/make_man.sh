#!/bin/sh
# Builds a manual page: the scdoc source with the lines @FIELDS@ and @SCRIPT@ replaced by
# literal blocks of `quorlin-cli fields` and `quorlin-cli help script`, then compressed.
#   make_man.sh QUORLIN_CLI SOURCE.scd OUTPUT.1.gz
set -eu
cli=$1
source=$2
output=$3
tmp=$output.tmp
# A literal block, its lines wrapped at 68 characters (the page indents it, and a terminal
# of 80 columns shows it whole): a long line goes on under its own indentation, two further in.
# The first SKIP lines of the output are left out.
literal() {
  skip=$1
  shift
  printf '```\n'
  "$cli" "$@" | tail -n +$((skip + 1)) | awk -v width=68 '
    {
      line = $0
      match(line, /^ */)
      indent = substr(line, 1, RLENGTH)
      while (length(line) > width) {
        cut = 0
        for (i = width + 1; i > length(indent) + 1; i--)
          if (substr(line, i, 1) == " ") { cut = i; break }
        if (cut == 0) break
        print substr(line, 1, cut - 1)
        rest = substr(line, cut + 1)
        sub(/^ +/, "", rest)
        line = indent "  " rest
      }
      print line
    }' | sed 's/\\/\\\\/g'
  printf '```\n'
}
fields=$(literal 2 fields)
script=$(literal 0 help script)
while IFS= read -r line; do
  case $line in
    @FIELDS@) printf '%s\n' "$fields" ;;
    @SCRIPT@) printf '%s\n' "$script" ;;
    *) printf '%s\n' "$line" ;;
  esac
done < "$source" | scdoc |
  # scdoc turns hyphenation off before .TH, which turns it on again: after it instead.
  sed '/^\.nh$/d; /^\.ad l$/d; /^\.TH /a .nh\n.ad l' > "$tmp.1"
gzip -9n -c "$tmp.1" > "$tmp"
rm -f "$tmp.1"
mv "$tmp" "$output"
