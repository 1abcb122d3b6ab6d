#!/usr/bin/env bash
# Installs what the build and the tests need (when something is missing), then configures and
# builds into ./build: the targets named in BUILD_TARGETS when the sourcing script sets it (run.sh:
# the three programs), else everything. Sourced by run.sh and test.sh.
set -euo pipefail

PACKAGES=(cmake g++ make qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev
    qt6-translations-l10n qt6-serialport-dev libudev-dev nlohmann-json3-dev libgtest-dev
    libcli11-dev libssl-dev lrzsz ser2net zsh fonts-liberation fonts-dejavu-core)

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
require_packages "${PACKAGES[@]}"

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in ${BUILD_TARGETS[@]+"${BUILD_TARGETS[@]}"}; do
    targets+=(--target "$target")
done
cmake --build "$BUILD" -j"$(nproc)" ${targets[@]+"${targets[@]}"}
