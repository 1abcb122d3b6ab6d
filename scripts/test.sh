#!/usr/bin/env bash
# Sets up, builds and runs every test through CTest.
set -euo pipefail
WITH_TESTS=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$BUILD"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j2 --timeout 300
