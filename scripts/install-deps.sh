#!/bin/sh
# Installs the Debian 12 packages QUORLIN builds and tests with (idempotent; run as root).
set -eu
packages="build-essential cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
  libpng-dev libjpeg62-turbo-dev libgif-dev libwebp-dev liblcms2-dev clang-14 libclang-rt-14-dev \
  qt6-base-dev libgl-dev fonts-ipafont-gothic xvfb xauth xdotool x11-utils imagemagick \
  pasmo sdcc openmsx cbios \
  scdoc bash-completion dpkg-dev fakeroot file lintian desktop-file-utils appstream shared-mime-info libglib2.0-bin"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends $missing
fi
