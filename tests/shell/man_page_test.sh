#!/bin/sh
# The manual pages follow the program: every command of quorlin-cli and every option that
# `quorlin-cli help COMMAND` lists is in quorlin-cli(1), and both pages fit 80 columns.
#   man_page_test.sh QUORLIN_CLI MAN_SOURCE_DIR MAN_BUILD_DIR
set -u
cli=$1
source=$2
built=$3
failed=0
fail() { echo "FAIL: $*"; failed=1; }
page="$source/quorlin-cli.1.scd"
commands=$("$cli" help | awk '/^Commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { on = 0 }')
[ -n "$commands" ] || fail "no commands in 'quorlin-cli help'"
for command in $commands; do
  grep -q "^\*$command\*" "$page" || fail "command $command is not in quorlin-cli(1)"
  # The options of the command's help: words starting with - at the start of its lines.
  for option in $("$cli" help "$command" | awk '/^Options:/ { on = 1; next } on && /^  -/ {
        sub(/^  /, ""); n = split($0, w, /[ ,]+/)
        for (i = 1; i <= n; i++) if (w[i] ~ /^--?[A-Za-z]/) print w[i]; else break }'); do
    grep -q -- "\*$option\*" "$page" || fail "$command's option $option is not in quorlin-cli(1)"
  done
done
if command -v man >/dev/null 2>&1; then
  for gz in "$built"/quorlin-cli.1.gz "$built"/quorlin.1.gz; do
    [ -f "$gz" ] || continue
    wide=$(MANWIDTH=80 man -l "$gz" 2>/dev/null | awk 'length > 80' | head -3)
    [ -z "$wide" ] || fail "$(basename "$gz") has lines over 80 columns: $wide"
    # Hyphenation is off once the page has begun (.nh after .TH, which would turn it on).
    zcat "$gz" | awk '/^\.TH/ { th = 1 } /^\.nh/ { nh = th } END { exit !nh }' ||
      fail "$(basename "$gz") turns hyphenation off before .TH"
  done
fi
exit $failed
