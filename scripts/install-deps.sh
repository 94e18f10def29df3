#!/bin/sh
# Installs the Debian 12 packages QUORLIN needs (idempotent; run as root), for one purpose:
#   install-deps.sh build     compile the programs and plug-ins (scripts/demo.sh)
#   install-deps.sh test      ... and build and run every test (scripts/test.sh)
#   install-deps.sh package   ... and build and check the Debian packages (scripts/package.sh)
#   install-deps.sh all       everything, the sanitizer and fuzz builds too (the default; CI)
set -eu
build="build-essential cmake pkg-config libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev \
  liblcms2-dev qt6-base-dev libgl-dev pasmo"
test="libgtest-dev libgmock-dev libbenchmark-dev fonts-ipafont-gothic xvfb xauth xdotool x11-utils \
  imagemagick openbox openmsx cbios sdcc scdoc bash-completion clang-format-14"
package="scdoc bash-completion dpkg-dev fakeroot file lintian desktop-file-utils appstream \
  shared-mime-info libglib2.0-bin"
fuzz="clang-14 libclang-rt-14-dev"
case "${1:-all}" in
  build) packages="$build" ;;
  test) packages="$build $test" ;;
  package) packages="$build $package" ;;
  all) packages="$build $test $package $fuzz" ;;
  *) echo "usage: install-deps.sh [build|test|package|all]" >&2; exit 2 ;;
esac
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  # shellcheck disable=SC2086  # one word per package
  apt-get install -y --no-install-recommends $missing
fi
