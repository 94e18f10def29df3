#!/bin/sh
# Builds the Debian packages dist/quorlin-cli_VERSION_ARCH.deb (the command-line tool and the
# plug-ins, no Qt) and dist/quorlin_VERSION_ARCH.deb (the desktop program) (Release, installed
# under /usr, Debian's hardening flags) with CPack, then checks them with lintian: an error
# fails, warnings are listed. Install them with: apt install ./dist/quorlin*.deb
# QUORLIN_PACKAGE_BUILD names the build folder (default build-package).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh package
build=${QUORLIN_PACKAGE_BUILD:-build-package}
launcher=""
command -v ccache > /dev/null && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# Debian's flags without -g: the package's files are stripped, and the build is quicker.
flags() { dpkg-buildflags --get "$1" | sed 's/^-g //; s/ -g / /'; }
# The preset package says the rest: Release, installed under /usr, no tests.
# shellcheck disable=SC2086  # the launcher options are two words or none
cmake --preset package -B "$build" $launcher \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS) -Wl,-z,now" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS) -Wl,-z,now"
cmake --build "$build" -j"$(nproc)"
mkdir -p dist
rm -f dist/quorlin_*.deb dist/quorlin-cli_*.deb
(cd "$build" && cpack -G DEB)
for deb in dist/quorlin-cli_*.deb dist/quorlin_*.deb; do
  echo "== lintian $deb"
  lintian --fail-on error --display-info "$deb"
done
echo "== the packages are ready: apt install $(ls dist/quorlin*.deb | sed 's|^|./|' | tr '\n' ' ')"
