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
    plugins) echo "plugins base" ;;
  esac
}

# The plug-ins are self-contained libraries: of base/ they may use only these headers, which
# are header only and include nothing of the project, so that they compile into a plug-in.
standalone="base/picture_format.h base/shared_library.h"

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
for file in $(find plugins -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort); do
  for target in $(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(base\/[^"]*\)".*/\1/p' "$file" | sort -u); do
    case " $standalone " in
      *" $target "*) ;;
      *) echo "$file: includes $target, which is not a standalone header of base/"; status=1 ;;
    esac
  done
done
# The plug-in API header and the standalone headers include nothing of the project.
for file in plugins/quorlin_plugin.h $standalone; do
  if [ -f "$file" ] && grep -q '#include "' "$file"; then
    echo "$file: includes a project header"
    status=1
  fi
done
[ "$status" -eq 0 ] && echo "layer map kept"
exit "$status"
