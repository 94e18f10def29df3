#!/bin/sh
# Fails when a source file includes a header of a folder its layer may not use (docs/layers.md).
# Usage: scripts/check_layers.sh [SOURCE_DIR]
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# The folders each folder may include from, its own included.
allowed() {
  case "$1" in
    base) echo "base" ;;
    input) echo "input base plugins" ;;
    output | engine | persist | script) echo "$1 base" ;;
    app) echo "app base input output engine persist script" ;;
    cli | ui) echo "$1 app base" ;;
    plugins) echo "plugins" ;;
  esac
}

status=0
for folder in base input output engine persist script app cli ui plugins; do
  [ -d "$folder" ] || continue
  ok=$(allowed "$folder")
  for file in $(find "$folder" -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort); do
    for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^/"]*\)\/.*".*/\1/p' "$file" | sort -u); do
      case " $ok " in
        *" $target "*) ;;
        *) echo "$file: includes $target/, which $folder/ may not use"; status=1 ;;
      esac
    done
    # Only the desktop program uses Qt.
    if [ "$folder" != ui ] && grep -Eq '^[[:space:]]*#[[:space:]]*include[[:space:]]*<Q' "$file"; then
      echo "$file: includes Qt, which only ui/ may use"
      status=1
    fi
  done
done
# The plug-in API header stands alone: it includes nothing of the project.
if grep -q '#include "' plugins/quorlin_plugin.h; then
  echo "plugins/quorlin_plugin.h: includes a project header"
  status=1
fi
[ "$status" -eq 0 ] && echo "layer map kept"
exit "$status"
