#!/usr/bin/env bash
# Runs the Windows command line under wine against the simulator, as a Windows user's COM port:
# wine maps COMn to whatever $WINEPREFIX/dosdevices/comn links to, and the simulator makes that
# link to its pseudo-terminal. Needs scripts/windows.sh's build and the Linux simulator
# (build/sim/zelmflash-sim, made by scripts/setup.sh).
#
# Wine lets a second program open a COM port that is already open, so Windows' one-program-at-
# a-time open cannot be shown here; and a pseudo-terminal takes any line settings and paces
# nothing, so the line settings are checked by windows_tests instead.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

readonly WINDOWS_BUILD=${ZELMFLASH_WINDOWS_BUILD:-build-windows}
readonly CLI_EXE=dist/zelmflash-2.0-windows-x64/zelmflash-cli.exe
readonly SIM=${ZELMFLASH_SIM:-build/sim/zelmflash-sim}
readonly PORT=COM7

require_packages wine wine64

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

if ((failures > 0)); then
    echo "== $failures Windows checks failed"
    exit 1
fi
echo "== every Windows check passed"
