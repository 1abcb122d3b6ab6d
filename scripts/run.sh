#!/usr/bin/env bash
# Sets up, builds the window alone (the tests and benchmarks wait for scripts/test.sh) and starts
# ZelmFlash; its arguments go to the program, e.g. --lang de.
set -euo pipefail
BUILD_TARGETS=(zelmflash)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$BUILD/app/zelmflash" "$@"
