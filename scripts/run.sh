#!/usr/bin/env bash
# Sets up, builds the three programs (the window, zelmflash-cli and zelmflash-sim; the tests and
# benchmarks wait for scripts/test.sh) and starts ZelmFlash; its arguments go to the program,
# e.g. --lang de.
set -euo pipefail
BUILD_TARGETS=(zelmflash zelmflash-cli zelmflash-sim)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$BUILD/app/zelmflash" "$@"
