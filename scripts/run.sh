#!/usr/bin/env bash
# Sets up, builds and starts ZelmFlash.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
exec "$BUILD/app/zelmflash" "$@"
