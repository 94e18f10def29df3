#!/bin/sh
# Fails when code compares an enumerated field of ConvertSetting with a number instead of
# reading it through its named values (base/setting_values.h, base/screen_mode.h): a
# comparison such as `s.colorZeroMode == 2`, `2 != s.paletteOutput` or `switch (s.yjkAlgorithm)`.
# The enumerated fields are those with a list of texts in the field table; colorMode and
# screenMode count as well. Only the field tables themselves may hold the numbers.
# In tests, benchmarks and fuzz targets a range check (<, <=, >, >=) of what a loader leaves
# is allowed; == and != are not.
# Usage: scripts/check_setting_values.sh [SOURCE_DIR]
set -eu
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

fields=$(sed -n 's/^ *{QF(\([A-Za-z0-9]*\)), SettingKind::[A-Za-z]*, [^,]*, [^,]*, \([A-Za-z]*\),.*/\1 \2/p' \
  base/setting_fields.cpp | awk '$2 != "nullptr" { print $1 }')
fields=$(printf '%s\n' $fields colorMode screenMode | sort -u | tr '\n' '|' | sed 's/|$//')
[ -n "$fields" ] || { echo "no enumerated field found in base/setting_fields.cpp"; exit 1; }
field="(${fields})(\\[[^]]*\\])?"
ops_all='(==|!=|<=|>=|<|>)'
ops_eq='(==|!=)'

check() {  # folders, operators
  folders=$1 ops=$2
  find $folders -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort |
    grep -v -e '^base/setting_fields\.cpp$' -e '^base/convert_setting\.cpp$' -e '^base/setting_values\.h$' |
    xargs grep -nE \
      "[.>]${field}[[:space:]]*${ops}[[:space:]]*-?[0-9]|-?\\b[0-9]+[[:space:]]*${ops_eq}[[:space:]]*[A-Za-z_][A-Za-z0-9_]*(\\.|->)${field}\\b|switch[[:space:]]*\\([^)]*[.>]${field}[[:space:]]*\\)" \
    || true
}

production=$(for d in base input output engine persist script app cli ui plugins; do [ -d "$d" ] && echo "$d"; done)
others=$(for d in tests bench fuzz; do [ -d "$d" ] && echo "$d"; done)
found=$( { check "$production" "$ops_all"; [ -z "$others" ] || check "$others" "$ops_eq"; } )
if [ -n "$found" ]; then
  printf '%s\n' "$found" | sed 's/$/  <- compare the named value (base\/setting_values.h)/'
  exit 1
fi
echo "no setting value compared as a number"
