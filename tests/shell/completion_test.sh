#!/bin/bash
# The bash completion of quorlin-cli, run as bash runs it: the words typed so far in, the
# candidates out.
#   completion_test.sh COMPLETION_FILE BUILD_DIR
# Exits 77 (skipped) without bash-completion.
set -u
completion=$1
build=$(cd "$2" && pwd)
[ -f /usr/share/bash-completion/bash_completion ] || { echo "skipped: no bash-completion"; exit 77; }
. /usr/share/bash-completion/bash_completion
. "$completion"
export PATH="$build:$PATH"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
touch Mixed.Png a.bmp b.SC5 c.txt notes.doc setting.QLS
mkdir out
compopt() { :; }  # only meaningful inside a real completion
failed=0
expect() {
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="${COMP_WORDS[*]}"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _quorlin_cli
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ')
    if [ "$got" != "$want" ]; then
        echo "FAIL: $* -> '$got', not '$want'"
        failed=1
    fi
}
expect "Mixed.Png a.bmp b.SC5 out " quorlin-cli convert ""
expect "Mixed.Png a.bmp b.SC5 out " quorlin-cli show ""
expect "ditherPattern=pattern\\ of\\ brick ditherPattern=pattern\\ of\\ grain " quorlin-cli convert --set ditherPattern=p
expect "ditherPattern=9 " quorlin-cli convert --set ditherPattern=9
expect "--set=ditherPattern= " quorlin-cli convert --set=ditherP
expect "--set=ditherPattern=Floyd-Steinberg " quorlin-cli convert --set=ditherPattern=F
expect "--output=out " quorlin-cli convert --output=
expect "out setting.QLS " quorlin-cli summary ""  # folders, to go into
expect "pletter " quorlin-cli convert --compress p
expect "zx0 " quorlin-cli decompress z
expect "--with-decoder " quorlin-cli convert --with
exit $failed
