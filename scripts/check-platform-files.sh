#!/usr/bin/env bash
# Fails, naming each file and what is wrong, where a source file's platform suffix and what it
# holds or where it is built disagree. The rule (cmake/Platform.cmake): XLinux.cpp is Linux's
# alone, XMac.cpp macOS's, XPosix.cpp every POSIX system's, XWin.cpp Windows', XOther.cpp the
# rest's; the build picks them through zelmflash_platform_sources only. Checked:
#   - a call or path only Linux has appears only in a file named for Linux;
#   - a Windows header is included only in a file named for Windows;
#   - a header only POSIX systems have is included, in the folders built for every system, only
#     in a file named for Linux, macOS or POSIX;
#   - no platform suffix but the rule's five is used, and no CMakeLists outside the tests names
#     a platform file itself;
#   - each platform file is named by a header of its folder (the header it implements).
# Usage: scripts/check-platform-files.sh [source-tree]   (the checkout by default)
set -eu # a grep that finds nothing is the good case, so no pipefail
root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
cd "$root"

# Every source of the checkout; build folders (build, build-asan, ...) and git's own are not.
sources() {
    find . \( -path ./.git -o -path './build*' -o -path ./dist \) -prune -o -type f \
        \( -name '*.cpp' -o -name '*.h' -o -name '*.c' \) -print | sed 's|^\./||' | sort
}
# The folders built for every system; the simulator, tests, benchmarks and fuzzers are POSIX's.
readonly PORTABLE='^(app|calibration|cli|firmware|hints|net|ports|serial|settings|system|text|waits)/'
readonly SUFFIX='(Linux|Mac|Posix|Win|Other)'

failures=0
fail() {
    echo "$1:" >&2
    sed 's/^/    /' >&2
    failures=$((failures + 1))
}
report() {
    local title=$1 hits
    hits=$(cat)
    if [[ -n $hits ]]; then
        fail "$title" <<<"$hits"
    fi
}

linux_calls='timerfd_|eventfd|signalfd|epoll_|ppoll|clock_nanosleep|strerrordesc_np|sigtimedwait|pipe2|accept4|/proc/|/sys/'
sources | grep -v 'Linux[^/]*$' | xargs --no-run-if-empty grep -HnoE -- "$linux_calls" |
    report "Linux-only calls outside a file named for Linux (file:line:call)"

windows_headers='#include <(windows|winsock2|ws2tcpip|setupapi|devguid|shlobj|knownfolders|io|share)\.h>'
sources | grep -vE "Win\.(cpp|h)$" | grep -v '^tests/windows/' |
    xargs --no-run-if-empty grep -HnoE -- "$windows_headers" |
    report "Windows headers outside a file named for Windows (file:line:include)"

posix_headers='#include <(unistd|termios|poll|pthread|dirent|netdb|pty|libudev|sys/(ioctl|socket|file|wait|inotify|select|un)|netinet/[a-z]+|arpa/inet)\.h>'
sources | grep -E "$PORTABLE" | grep -vE "(Linux|Mac|Posix)\.(cpp|h)$" |
    xargs --no-run-if-empty grep -HnoE -- "$posix_headers" |
    report "POSIX-only headers in a file built for every system but not named for POSIX (file:line:include)"

sources | grep -E '(None|Unix|Osx|MacOS|Macos|Darwin|Windows|Win32)\.(cpp|h)$' |
    report "Platform suffixes outside the rule's Linux, Mac, Posix, Win and Other"

find . \( -path ./.git -o -path './build*' -o -path ./tests \) -prune -o -name CMakeLists.txt \
    -print | sed 's|^\./||' | sort | xargs grep -HnE "[A-Za-z]+$SUFFIX\.cpp" |
    report "CMakeLists naming a platform file instead of leaving it to zelmflash_platform_sources"

unnamed=$(sources | grep -E "$SUFFIX\.cpp$" | while read -r file; do
    folder=$(dirname "$file")
    name=$(basename "$file")
    # A Windows-only header of the same name (SerialPortWin.h) is the one it implements.
    [[ -e $folder/${name%.cpp}.h ]] && continue
    grep -qF -- "$name" "$folder"/*.h 2>/dev/null || echo "$file"
done)
report "Platform files that no header of their folder names" <<<"$unnamed"

if ((failures > 0)); then
    exit 1
fi
echo "Every platform file agrees with its suffix."
