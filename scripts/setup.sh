#!/usr/bin/env bash
# Installs what the build and the tests need (when something is missing), then configures and
# builds into ./build: the targets named in BUILD_TARGETS when the sourcing script sets it (run.sh:
# the three programs), else everything. Sourced by run.sh, test.sh and package.sh: the Debian
# package is made of the very build the tests ran on.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
require_packages "${BUILD_PACKAGES[@]}"

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
# The flags a Debian package build uses, every hardening feature on. CMake reads no CPPFLAGS, so
# the preprocessor's (_FORTIFY_SOURCE) go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
targets=()
for target in ${BUILD_TARGETS[@]+"${BUILD_TARGETS[@]}"}; do
    targets+=(--target "$target")
done
cmake --build "$BUILD" -j"$(nproc)" ${targets[@]+"${targets[@]}"}
