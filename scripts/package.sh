#!/bin/sh
# Builds the Debian package dist/quorlin_VERSION_ARCH.deb (Release, installed under /usr,
# Debian's hardening flags) with CPack, then checks it with lintian: an error fails, warnings
# are listed. Install it with: apt install ./dist/quorlin_*.deb
# QUORLIN_PACKAGE_BUILD names the build folder (default build-package).
set -eu
cd "$(dirname "$0")/.."
./scripts/install-deps.sh package
build=${QUORLIN_PACKAGE_BUILD:-build-package}
launcher=""
command -v ccache > /dev/null && launcher="-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache"
# Debian's flags without -g: the package's files are stripped, and the build is quicker.
flags() { dpkg-buildflags --get "$1" | sed 's/^-g //; s/ -g / /'; }
# shellcheck disable=SC2086  # the launcher options are two words or none
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
  -DQUORLIN_BUILD_TESTS=OFF -DQUORLIN_BUILD_UI=ON $launcher \
  -DCMAKE_C_FLAGS="$(flags CFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_CXX_FLAGS="$(flags CXXFLAGS) $(flags CPPFLAGS)" \
  -DCMAKE_EXE_LINKER_FLAGS="$(flags LDFLAGS) -Wl,-z,now" \
  -DCMAKE_MODULE_LINKER_FLAGS="$(flags LDFLAGS) -Wl,-z,now"
cmake --build "$build" -j"$(nproc)"
mkdir -p dist
rm -f dist/quorlin_*.deb
(cd "$build" && cpack -G DEB)
deb=$(ls dist/quorlin_*.deb)
echo "== lintian $deb"
lintian --fail-on error --display-info "$deb"
echo "== $deb is ready: apt install ./$deb"
