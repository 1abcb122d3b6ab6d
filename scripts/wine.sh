#!/usr/bin/env bash
# What the checks under wine share (sourced by check-windows.sh and check-windows-window.sh): a
# work folder and a wine prefix of their own, removed at the end with every process started
# here; the simulator behind a COM port; checks that count their failures; and the installer's
# msiexec, Start-menu entries and uninstall entries.
#
# Wine maps COMn to whatever $WINEPREFIX/dosdevices/comn links to, and the simulator makes that
# link to its pseudo-terminal.

readonly ZIP=dist/$WINDOWS_PACKAGE.zip
readonly MSI=dist/$WINDOWS_PACKAGE.msi
readonly SIM=${ZELMFLASH_SIM:-build/sim/zelmflash-sim}
readonly PORT=COM7

work=$(mktemp -d)
sim_pid=
started_pids=() # processes to end at the end, besides the simulator and wine's server
cleanup() {
    local pid
    [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
    for pid in ${started_pids[@]+"${started_pids[@]}"}; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    WINEPREFIX=$work/wine wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Wine gives Windows' Unicode file names to the Unix side in the encoding of LC_CTYPE: without
# a UTF-8 one (a bare machine has no LANG at all) a name such as "zelm-ä" cannot be made, and the
# checks of such names would fail for the machine, not for the program.
[[ ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} == *[Uu][Tt][Ff]-8* || ${LC_ALL:-${LC_CTYPE:-${LANG:-}}} == *[Uu][Tt][Ff]8* ]] ||
    export LC_ALL=C.UTF-8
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
# Ends the check: its exit code says whether every check passed.
finish() {
    if ((failures > 0)); then
        echo "== $failures $1 checks failed"
        exit 1
    fi
    echo "== every $1 check passed"
}

windows_path() {
    winepath -w "$1" 2>/dev/null
}

# Starts the simulator on the COM port's link (COM7, or SIM_PORT), with its own options; waits
# for the link. What the device received goes to $work/received.bin.
start_sim() {
    local port=${SIM_PORT:-$PORT}
    local link=$WINEPREFIX/dosdevices/${port,,}
    stop_sim
    rm -f "$work/received.bin"
    "$SIM" --link "$link" --out "$work/received.bin" "$@" >"$work/sim.txt" 2>&1 &
    sim_pid=$!
    for _ in $(seq 100); do
        [ -L "$link" ] && return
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

# Starts an Xvfb display of the check's own and points DISPLAY at it; before wine starts, so
# that every wine program finds it.
start_display() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    started_pids+=($!)
    for _ in $(seq 100); do
        [ -s "$work/display" ] && break
        sleep 0.1
    done
    export DISPLAY=":$(cat "$work/display")"
}

# Starts wine with the simulator's COM port in the system's list of serial ports, and the other
# ports named (to /dev/null) besides. Wine offers a COM port as the system's own (its registry
# list) when its Ports key names the device; it reads the key when it starts.
start_wine() {
    local other
    echo "== starting wine in $WINEPREFIX"
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w
    start_sim
    wine reg add 'HKLM\Software\Wine\Ports' /v "$PORT" /d "$(head -1 "$work/sim.txt")" /f >/dev/null
    for other in "$@"; do
        wine reg add 'HKLM\Software\Wine\Ports' /v "$other" /d /dev/null /f >/dev/null
    done
    wineserver -w
}

# An image of 1000 bytes, not a whole number of blocks, in $work/image.bin, and in
# $work/expected.bin what the device must receive: the image and the last block's filler (SUB).
make_image() {
    head -c 1000 /dev/urandom >"$work/image.bin"
    { cat "$work/image.bin"; head -c 24 /dev/zero | tr '\0' '\032'; } >"$work/expected.bin"
}

# Quietly, as an administrator deploys it; msiexec takes Windows paths.
msiexec() { # msiexec OPTION MSI: the exit code
    local code=0
    wine msiexec "$1" "$(windows_path "$2")" /qn >/dev/null 2>&1 || code=$?
    wineserver -w
    echo "$code"
}
readonly INSTALLED="$WINEPREFIX/drive_c/Program Files/ZelmFlash"
start_menu() { # the Start menu's entries of ZelmFlash, wherever wine keeps them
    find "$WINEPREFIX/drive_c" -path '*Start Menu*' -name '*.lnk' -path '*ZelmFlash*' 2>/dev/null |
        sed 's|.*/||' | sort | paste -sd,
}
