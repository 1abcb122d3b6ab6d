#!/usr/bin/env bash
# Builds everything but the benchmarks with AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan and runs the whole suite there: any finding fails its test. Installs what is
# missing with apt-get first.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-asan"
source "$ROOT/scripts/packages.sh"
require_packages "${BUILD_PACKAGES[@]}"
cmake -S "$ROOT" -B "$BUILD" -DZELMFLASH_SANITIZE=ON -DZELMFLASH_BENCH=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
cd "$BUILD"
# AddressSanitizer keeps freed memory aside to catch late uses, 256 MB of it by default; a test
# that bounds a program's peak memory (against a flooding server) would measure that store,
# which grows with the machine's speed, rather than the program.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"
QT_QPA_PLATFORM=offscreen UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j2 --timeout 300
