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
# What licences/ of the zip and of the installed folder hold.
readonly LICENCES=(ZelmFlash.txt CLI11.txt nlohmann-json.txt Qt.txt LGPL-3.0.txt GPL-3.0.txt
                   GCC-runtime.txt winpthreads.txt)

require_packages wine wine64 unzip wixl
source scripts/wine.sh

unzip -q "$ZIP" -d "$work/zip"
readonly CLI_EXE=$work/zip/$WINDOWS_PACKAGE/zelmflash-cli.exe
# Built with the window (scripts/windows.sh --window), the zip holds Qt Gui and zelmflash.exe.
window=no
[ -e "$work/zip/$WINDOWS_PACKAGE/zelmflash.exe" ] && window=yes

cli() { # runs the command line; its output goes to $work/out.txt, its exit code to stdout
    local code=0
    wine "$CLI_EXE" "$@" >"$work/out.txt" 2>&1 </dev/null || code=$?
    tr -d '\r' <"$work/out.txt" >"$work/out.clean" && mv "$work/out.clean" "$work/out.txt"
    echo "$code"
}

# COM2 and COM10 besides, so that the list's order shows (COM2 before COM10).
start_wine COM2 COM10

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
    file=$work/zip/$WINDOWS_PACKAGE/licences/$licence
    [ -s "$file" ] && echo "ok: licences/$licence" || fail "licences/$licence is missing or empty"
done
qt_notice=$work/zip/$WINDOWS_PACKAGE/licences/Qt.txt
gui=$([ $window = yes ] && echo ON || echo OFF)
for words in "Debian's source package qt6-base, version 6.4.2+dfsg" "-DFEATURE_gui=$gui" \
    "LGPL-3.0"; do
    grep -qF -- "$words" "$qt_notice" 2>/dev/null && echo "ok: Qt.txt says $words" ||
        fail "Qt.txt does not say $words"
done
grep -q "GNU LESSER GENERAL PUBLIC LICENSE" "$work/zip/$WINDOWS_PACKAGE/licences/LGPL-3.0.txt" &&
    echo "ok: LGPL-3.0.txt holds the LGPL" || fail "LGPL-3.0.txt holds no LGPL"
grep -q "GCC RUNTIME LIBRARY EXCEPTION" "$work/zip/$WINDOWS_PACKAGE/licences/GCC-runtime.txt" &&
    echo "ok: GCC-runtime.txt holds the Runtime Library Exception" ||
    fail "GCC-runtime.txt holds no Runtime Library Exception"
grep -q 'licences\\' "$work/zip/$WINDOWS_PACKAGE/README.txt" &&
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
grep -qxF "$ZELMFLASH_VERSION" "$work/out.txt" ||
    { echo "FAILED: --version names no $ZELMFLASH_VERSION"; failures=$((failures + 1)); }

check "ports exits 0" 0 "$(cli ports)"
check "ports lists COM2, $PORT and COM10 in that order" "COM2 $PORT COM10" \
    "$(grep -xE "COM2|$PORT|COM10" "$work/out.txt" | paste -sd' ')"

make_image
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
    "$(code=0; wine "$INSTALLED/zelmflash-cli.exe" --version >"$work/out.txt" 2>&1 </dev/null || code=$?; echo $code)"
grep -qxF "$ZELMFLASH_VERSION" "$work/out.txt" ||
    fail "the installed --version names no $ZELMFLASH_VERSION"
for licence in "${LICENCES[@]}"; do
    [ -s "$INSTALLED/licences/$licence" ] || fail "licences\\$licence is not installed"
done
# The window, when this build has it, comes with an entry of its own.
entries=("ZelmFlash README.lnk" "ZelmFlash command line.lnk")
[ $window = yes ] && entries+=("ZelmFlash.lnk")
check "the Start menu's entries" "$(printf '%s\n' "${entries[@]}" | sort | paste -sd,)" "$(start_menu)"
check "one uninstall entry" "$WINDOWS_MSI_VERSION" "$(uninstall_entries)"

# A newer version replaces the older one: the same upgrade code, a higher version.
readonly NEWER_MSI_VERSION=${WINDOWS_MSI_VERSION%.*}.$((${WINDOWS_MSI_VERSION##*.} + 1))
wixl -a x64 -D Version="$NEWER_MSI_VERSION" -D SourceDir="dist/$WINDOWS_PACKAGE" -D Win64=yes \
    -D Window=$window \
    -o "$work/newer.msi" packaging/windows/zelmflash.wxs "$WINDOWS_BUILD/zelmflash-files.wxs"
check "msiexec /i of a newer version exits 0" 0 "$(msiexec /i "$work/newer.msi")"
check "one uninstall entry, the newer" "$NEWER_MSI_VERSION" "$(uninstall_entries)"
[ -e "$INSTALLED/zelmflash-cli.exe" ] || fail "the upgrade left no zelmflash-cli.exe"

check "msiexec /x exits 0" 0 "$(msiexec /x "$work/newer.msi")"
[ -e "$INSTALLED" ] && fail "the uninstall left $(find "$INSTALLED" | head -5)" ||
    echo "ok: Program Files\\ZelmFlash is gone"
check "the Start menu's entries after the uninstall" "" "$(start_menu)"
check "uninstall entries after the uninstall" "" "$(uninstall_entries)"

finish Windows
