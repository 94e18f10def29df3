#!/bin/sh
# CI: the README's test command, then the Debian package (built, checked by lintian and the
# desktop validators, and its programs run from a scratch root), then the whole test suite
# again under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz target for a
# short while over its corpus.
# The fuzz time per target is 30 s (QUORLIN_FUZZ_SECONDS), cut so that the whole run stays
# within QUORLIN_CI_BUDGET seconds (840 by default) when the builds took long. A fuzz target
# fails on a slow unit (over fuzz/run.sh's -timeout) or an out-of-memory report as it does
# on a crash: libFuzzer stops with a non-zero status on each, and its log is searched for
# their reports as well, should a run end well after one.
set -eu
cd "$(dirname "$0")/.."
start=$(date +%s)
jobs=$(nproc)

stage() { echo "== $1 ($(( $(date +%s) - start )) s)"; }

stage "build and tests"
# The README's test command, in CI's own build folder with every warning an error.
QUORLIN_DEPS=all QUORLIN_BUILD_DIR=build-ci QUORLIN_CMAKE_OPTIONS="-DQUORLIN_WERROR=ON" ./scripts/test.sh

stage "Debian package, its validators and its programs from a scratch root"
# A Release build of the programs and plug-ins only, then lintian, desktop-file-validate,
# appstreamcli and the installed layout.
./scripts/package.sh
./scripts/check_package.sh

stage "tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# The desktop program is left out here: Qt's own allocations at exit would drown the reports.
cmake --preset sanitizer
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

stage "fuzz targets"
cmake --preset fuzz
cmake --build build-fuzz -j"$jobs" --target fuzz_all
targets=$(cd build-fuzz/fuzz && ls fuzz_* | sed 's/^fuzz_//')
count=$(echo "$targets" | wc -w)
budget=${QUORLIN_CI_BUDGET:-840}
left=$(( budget - ($(date +%s) - start) ))
seconds=${QUORLIN_FUZZ_SECONDS:-30}
# Each target also spends a few seconds loading its corpus and starting up.
fit=$(( left / count - 5 ))
[ "$fit" -lt "$seconds" ] && seconds=$fit
[ "$seconds" -lt 5 ] && seconds=5
passed=0
failed=0
for t in $targets; do
  stage "fuzz_$t for $seconds s"
  if fuzz/run.sh build-fuzz "$t" "$seconds" > "build-fuzz/fuzz-$t.log" 2>&1 &&
     ! grep -Eq 'ERROR: libFuzzer|ALARM: working on the last Unit|out-of-memory' "build-fuzz/fuzz-$t.log"; then
    passed=$((passed + 1))
    grep -E '^(Done|stat::number_of_executed_units)' "build-fuzz/fuzz-$t.log" || true
  else
    failed=$((failed + 1))
    tail -n 60 "build-fuzz/fuzz-$t.log"
  fi
done
stage "done"
echo "fuzz: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
