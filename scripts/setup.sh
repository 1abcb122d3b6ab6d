#!/usr/bin/env bash
# Installs what the build needs (when something is missing), then configures and builds into
# ./build: the targets named in BUILD_TARGETS when the sourcing script sets it (run.sh: the three
# programs), else everything. The test tools are installed only when the sourcing script sets
# WITH_TESTS=1 (test.sh); the tests and benchmarks are configured when they are installed.
# Sourced by run.sh, test.sh and package.sh: the Debian packages are made of the very build the
# tests ran on.
set -euo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
if [ "${WITH_TESTS:-0}" = 1 ]; then
    require_packages "${BUILD_PACKAGES[@]}"
else
    require_packages "${RUN_PACKAGES[@]}"
fi
configure_tests=ON
for package in "${TEST_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || configure_tests=OFF
done

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
# The flags a Debian package build uses, every hardening feature on. CMake reads no CPPFLAGS, so
# the preprocessor's (_FORTIFY_SOURCE) go with the compiler's.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=$configure_tests -DZELMFLASH_BENCH=$configure_tests \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
targets=()
for target in ${BUILD_TARGETS[@]+"${BUILD_TARGETS[@]}"}; do
    targets+=(--target "$target")
done
cmake --build "$BUILD" -j"$(nproc)" ${targets[@]+"${targets[@]}"}
