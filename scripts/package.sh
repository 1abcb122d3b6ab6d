#!/usr/bin/env bash
# Builds the Debian packages build/zelmflash-cli_VERSION_amd64.deb (the command line and the
# simulator) and build/zelmflash_VERSION_amd64.deb (the window; the architecture's name in them
# is the machine's) from the build that scripts/setup.sh makes and scripts/test.sh tests: a
# RelWithDebInfo build with Debian's hardening flags, binaries stripped in the package, run-time
# dependencies read from the binaries by dpkg-shlibdeps. Builds only the programs and what is
# installed with them when they are not built yet, and installs what is missing with apt-get
# first. Prints the packages' paths on its last two lines, the command line's first.
set -euo pipefail
BUILD_TARGETS=(zelmflash zelmflash-cli zelmflash-sim zelmflash_compressed_docs)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
require_packages file
rm -f "$BUILD"/zelmflash_*.deb "$BUILD"/zelmflash-cli_*.deb
(cd "$BUILD" && cpack >/dev/null)
ls "$BUILD"/zelmflash-cli_*.deb
ls "$BUILD"/zelmflash_*.deb
