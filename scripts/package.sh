#!/usr/bin/env bash
# Builds the Debian package build-pkg/zelmflash_VERSION_amd64.deb (the architecture's name in it is
# the machine's): a RelWithDebInfo build with Debian's hardening flags, binaries stripped in the
# package, run-time dependencies read from the binaries by dpkg-shlibdeps. Installs what is missing
# with apt-get first. Prints the package's path on its last line.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-pkg"
source "$ROOT/scripts/packages.sh"
require_packages cmake g++ make qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev \
    qt6-serialport-dev libudev-dev nlohmann-json3-dev libcli11-dev libssl-dev dpkg-dev file

# The flags a Debian package build uses, every hardening feature on. CMake reads no CPPFLAGS, so
# the preprocessor's (_FORTIFY_SOURCE) go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
rm -f "$BUILD"/zelmflash_*.deb
(cd "$BUILD" && cpack)
ls "$BUILD"/zelmflash_*.deb
