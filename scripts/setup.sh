#!/usr/bin/env bash
# Installs what the build and the tests need (when something is missing), then configures and
# builds into ./build. Sourced by run.sh and test.sh.
set -euo pipefail

PACKAGES=(cmake g++ make qt6-base-dev qt6-serialport-dev libudev-dev nlohmann-json3-dev
    libgtest-dev libcli11-dev libssl-dev lrzsz fonts-liberation fonts-dejavu-core)

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
require_packages "${PACKAGES[@]}"

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build"
cmake -S "$ROOT" -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
