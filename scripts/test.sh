#!/bin/sh
# Installs what is needed, builds QUORLIN and runs every test. It builds in the folder
# scripts/demo.sh uses, with the same compiler flags, so that what the demo built is reused
# (the presets test and demo of CMakePresets.json).
# QUORLIN_BUILD_DIR names another folder and QUORLIN_CMAKE_OPTIONS adds options (CI builds in
# build-ci with every warning an error).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh "${QUORLIN_DEPS:-test}"
dir=${QUORLIN_BUILD_DIR:-build}
# shellcheck disable=SC2086  # the options are words
cmake --preset test -B "$dir" ${QUORLIN_CMAKE_OPTIONS:-}
cmake --build "$dir" -j"$(nproc)"
ctest --test-dir "$dir" --output-on-failure -j"$(nproc)"
