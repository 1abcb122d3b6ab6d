#!/usr/bin/env bash
# Runs the Windows command line under wine against the simulator, as a Windows user's COM port:
# wine maps COMn to whatever $WINEPREFIX/dosdevices/comn links to, and the simulator makes that
# link to its pseudo-terminal. Needs scripts/windows.sh's build, zip and installer, and the Linux
# simulator (build/sim/zelmflash-sim, made by scripts/setup.sh).
#
# The program runs as unpacked from the zip, as a user gets it; the zip is checked for its
# licences, the help for Windows' words, and the installer is installed, upgraded and
# uninstalled. All in a wine prefix of the check's own, removed at the end.
#
# Wine lets a second program open a COM port that is already open, so Windows' one-program-at-
# a-time open cannot be shown here; and a pseudo-terminal takes any line settings and paces
# nothing, so the line settings are checked by windows_tests instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

readonly WINDOWS_BUILD=${ZELMFLASH_WINDOWS_BUILD:-build-windows}
readonly ZIP=dist/zelmflash-2.0-windows-x64.zip
readonly MSI=dist/zelmflash-2.0-windows-x64.msi
# What licences/ of the zip and of the installed folder hold.
readonly LICENCES=(ZelmFlash.txt CLI11.txt nlohmann-json.txt Qt.txt LGPL-3.0.txt GPL-3.0.txt
                   GCC-runtime.txt winpthreads.txt)
readonly SIM=${ZELMFLASH_SIM:-build/sim/zelmflash-sim}
readonly PORT=COM7

require_packages wine wine64 unzip wixl

work=$(mktemp -d)
sim_pid=
cleanup() {
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
failures=0
check() { # check NAME EXPECTED ACTUAL
    if [ "$2" = "$3" ]; then
        echo "ok: $1"
    else
        echo "FAILED: $1: expected $2, got $3"
        failures=$((failures + 1))
    fi
}
fail() {
    echo "FAILED: $1"
    failures=$((failures + 1))
}

unzip -q "$ZIP" -d "$work/zip"
readonly CLI_EXE=$work/zip/zelmflash-2.0-windows-x64/zelmflash-cli.exe

windows_path() {
    winepath -w "$1" 2>/dev/null
}

cli() { # runs the command line; its output goes to $work/out.txt, its exit code to stdout
    local code=0
    wine "$CLI_EXE" "$@" >"$work/out.txt" 2>&1 </dev/null || code=$?
    tr -d '\r' <"$work/out.txt" >"$work/out.clean" && mv "$work/out.clean" "$work/out.txt"
    echo "$code"
}

# Starts the simulator on the COM port's link, with its own options; waits for the link.
start_sim() {
    stop_sim
    rm -f "$work/received.bin"
    "$SIM" --link "$WINEPREFIX/dosdevices/${PORT,,}" --out "$work/received.bin" "$@" \
        >"$work/sim.txt" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -L "$WINEPREFIX/dosdevices/${PORT,,}" ] && return
        sleep 0.05
    done
    echo "the simulator made no link"; cat "$work/sim.txt"; exit 1
}
stop_sim() {
    if [ -n "$sim_pid" ]; then
        kill "$sim_pid" 2>/dev/null || true
        wait "$sim_pid" 2>/dev/null || true
        sim_pid=
    fi
}

echo "== starting wine in $WINEPREFIX"
wineboot -i >/dev/null 2>&1 || true
wineserver -w
# Wine offers a COM port as the system's own (its registry list of serial ports) when its
# Ports key names the device; it reads the key when it starts.
# COM2 and COM10 besides, so that the list's order shows (COM2 before COM10).
start_sim
wine reg add 'HKLM\Software\Wine\Ports' /v "$PORT" /d "$(head -1 "$work/sim.txt")" /f >/dev/null
for other in COM2 COM10; do
    wine reg add 'HKLM\Software\Wine\Ports' /v "$other" /d /dev/null /f >/dev/null
done
wineserver -w

echo "== unit tests of the Windows parts"
# Beside the DLLs of the zip, as Windows looks for them in the program's folder.
mkdir "$work/tests"
cp "$WINDOWS_BUILD/tests/windows/windows_tests.exe" "$(dirname "$CLI_EXE")"/*.dll "$work/tests/"
tests_code=0
ZELMFLASH_TEST_PORTS="COM2 $PORT COM10" wine "$work/tests/windows_tests.exe" --gtest_brief=1 </dev/null >"$work/tests.txt" 2>&1 || tests_code=$?
tr -d '\r' <"$work/tests.txt"
check "windows_tests" 0 "$tests_code"

echo "== the zip's licences"
for licence in "${LICENCES[@]}"; do
    file=$work/zip/zelmflash-2.0-windows-x64/licences/$licence
    [ -s "$file" ] && echo "ok: licences/$licence" || fail "licences/$licence is missing or empty"
done
qt_notice=$work/zip/zelmflash-2.0-windows-x64/licences/Qt.txt
for words in "Debian's source package qt6-base, version 6.4.2+dfsg" "-DFEATURE_gui=OFF" \
    "LGPL-3.0"; do
    grep -qF -- "$words" "$qt_notice" 2>/dev/null && echo "ok: Qt.txt says $words" ||
        fail "Qt.txt does not say $words"
done
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$work/zip/zelmflash-2.0-windows-x64/licences/LGPL-3.0.txt" &&
    echo "ok: LGPL-3.0.txt holds the LGPL" || fail "LGPL-3.0.txt holds no LGPL"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$work/zip/zelmflash-2.0-windows-x64/licences/GCC-runtime.txt" &&
    echo "ok: GCC-runtime.txt holds the Runtime Library Exception" ||
    fail "GCC-runtime.txt holds no Runtime Library Exception"
grep -q 'licences\\' "$work/zip/zelmflash-2.0-windows-x64/README.txt" &&
    echo "ok: README.txt points to licences\\" || fail "README.txt names no licences\\"

echo "== the help speaks of Windows"
for command in "" upload; do
    check "$command --help exits 0" 0 "$(cli $command --help)"
    for words in COM3 '%USERPROFILE%\zelmdev.conf'; do
        grep -qF "$words" "$work/out.txt" && echo "ok: $command --help names $words" ||
            fail "$command --help does not name $words"
    done
    for words in /dev/ '~/' SIGHUP "Settings tab"; do
        grep -qF "$words" "$work/out.txt" && fail "$command --help says $words: $(grep -F "$words" "$work/out.txt")" ||
            echo "ok: $command --help does not say $words"
    done
done

echo "== the command line"
check "--version exits 0" 0 "$(cli --version)"
grep -q "2\.0" "$work/out.txt" || { echo "FAILED: --version names no 2.0"; failures=$((failures + 1)); }

check "ports exits 0" 0 "$(cli ports)"
check "ports lists COM2, $PORT and COM10 in that order" "COM2 $PORT COM10" \
    "$(grep -xE "COM2|$PORT|COM10" "$work/out.txt" | paste -sd' ')"

# An image of 1000 bytes, not a whole number of blocks: the last block carries filler (SUB).
head -c 1000 /dev/urandom >"$work/image.bin"
{ cat "$work/image.bin"; head -c 24 /dev/zero | tr '\0' '\032'; } >"$work/expected.bin"
image=$(windows_path "$work/image.bin")
check "upload exits 0" 0 "$(cli upload "$image" --port $PORT)"
cmp "$work/expected.bin" "$work/received.bin" && echo "ok: the device received the image and its filler" ||
    { echo "FAILED: the device received other bytes"; cat "$work/out.txt"; failures=$((failures + 1)); }

# A file name beyond ASCII reaches the program whole (UTF-8 inside, wide calls outside).
cp "$work/image.bin" "$work/Prüfbild-ß.bin"
check "upload of a file with a non-ASCII name exits 0" 0 \
    "$(cli upload "$(windows_path "$work/Prüfbild-ß.bin")" --port $PORT)"

start_sim --nak-block 2
check "a refused block exits 1" 1 "$(cli upload "$image" --port $PORT)"

stop_sim
check "a missing port exits 3" 3 "$(cli upload "$image" --port COM9)"
grep -q "COM9" "$work/out.txt" ||
    { echo "FAILED: the error names no COM9:"; cat "$work/out.txt"; failures=$((failures + 1)); }

start_sim
check "calibrate exits 0" 0 "$(cli calibrate --port $PORT --channel 1 --ph 7)"

echo "== the installer"
# Quietly, as an administrator deploys it; msiexec takes Windows paths.
msiexec() { # msiexec OPTION MSI: the exit code
    local code=0
    wine msiexec "$1" "$(windows_path "$2")" /qn >/dev/null 2>&1 || code=$?
    wineserver -w
    echo "$code"
}
installed="$WINEPREFIX/drive_c/Program Files/ZelmFlash"
start_menu() { # the Start menu's entries of ZelmFlash, wherever wine keeps them
    find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name '*.lnk' -path '*ZelmFlash*' 2>/dev/null |
        sed 's|.*/||' | sort | paste -sd,
}
# The entries of Programs and Features named ZelmFlash, with their versions, as the registry
# wine writes out holds them.
uninstall_entries() {
    awk '/^\[/ { key = $1; name = ""; version = "" }
         /^"DisplayName"="ZelmFlash"/ { name = 1 }
         /^"DisplayVersion"=/ { version = $0; sub(/^"DisplayVersion"="/, "", version); sub(/"$/, "", version) }
         name && version && key ~ /\\\\Uninstall\\\\/ && !(key in seen) { seen[key]; print version }' \
        "$WINEPREFIX/system.reg" | paste -sd,
}
check "msiexec /i exits 0" 0 "$(msiexec /i "$MSI")"
check "the installed zelmflash-cli.exe --version exits 0" 0 \
    "$(code=0; wine "$installed/zelmflash-cli.exe" --version >"$work/out.txt" 2>&1 </dev/null || code=$?; echo $code)"
grep -q "2\.0" "$work/out.txt" || fail "the installed --version names no 2.0"
for licence in "${LICENCES[@]}"; do
    [ -s "$installed/licences/$licence" ] || fail "licences\\$licence is not installed"
done
check "the Start menu's entries" "ZelmFlash README.lnk,ZelmFlash command line.lnk" "$(start_menu)"
check "one uninstall entry" "2.0.0" "$(uninstall_entries)"

# A newer version replaces the older one: the same upgrade code, a higher version.
wixl -a x64 -D Version=2.0.1 -D SourceDir=dist/zelmflash-2.0-windows-x64 -D Win64=yes \
    -o "$work/newer.msi" packaging/windows/zelmflash.wxs "$WINDOWS_BUILD/zelmflash-files.wxs"
check "msiexec /i of a newer version exits 0" 0 "$(msiexec /i "$work/newer.msi")"
check "one uninstall entry, the newer" "2.0.1" "$(uninstall_entries)"
[ -e "$installed/zelmflash-cli.exe" ] || fail "the upgrade left no zelmflash-cli.exe"

check "msiexec /x exits 0" 0 "$(msiexec /x "$work/newer.msi")"
[ -e "$installed" ] && fail "the uninstall left $(find "$installed" | head -5)" ||
    echo "ok: Program Files\\ZelmFlash is gone"
check "the Start menu's entries after the uninstall" "" "$(start_menu)"
check "uninstall entries after the uninstall" "" "$(uninstall_entries)"

if ((failures > 0)); then
    echo "== $failures Windows checks failed"
    exit 1
fi
echo "== every Windows check passed"
