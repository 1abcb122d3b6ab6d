#!/usr/bin/env bash
# Fails, naming each file:line and the call, when a call or path only Linux has appears in a
# source file whose name does not say Linux: Linux and macOS share one POSIX path, and what is
# Linux's alone lives in files named for it (XxxLinux.cpp), which the build picks on Linux only.
# Usage: scripts/check-linux-calls.sh [source-tree]   (the checkout by default)
set -euo pipefail
root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
cd "$root"

calls='timerfd_|eventfd|signalfd|epoll_|ppoll|clock_nanosleep|strerrordesc_np|sigtimedwait|pipe2|accept4|/proc/|/sys/'

# Build folders (build, build-asan, ...) and git's own are not sources.
hits=$(find . \( -path ./.git -o -path './build*' \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) ! -name '*Linux*' -print0 |
    sort -z | xargs -0 --no-run-if-empty grep -HnoE -- "$calls" || true)

if [[ -n $hits ]]; then
    echo "Linux-only calls outside a file named for Linux (file:line:call):" >&2
    echo "$hits" | sed 's|^\./||' >&2
    exit 1
fi
echo "No Linux-only call outside a file named for Linux."
