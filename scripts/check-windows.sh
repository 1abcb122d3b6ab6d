#!/usr/bin/env bash
# Runs the Windows command line under wine against the simulator, as a Windows user's COM port:
# wine maps COMn to whatever $WINEPREFIX/dosdevices/comn links to, and the simulator makes that
# link to its pseudo-terminal. Needs scripts/windows.sh's build, zip and installer, and the Linux
# simulator (build/sim/zelmflash-sim, made by scripts/setup.sh).
#
# The program runs as unpacked from the zip, as a user gets it; the zip is checked for its
# licences, README.txt and the files' SHA-256, the help for Windows' words and its /?, the
# COM port's spellings (COM7, com7, COM7:, \\.\COM7, "USB Serial Port (COM7)", and COM12), and
# the installer is installed (its PATH, its Apps entry), upgraded and uninstalled, quietly and
# through its dialogs on an Xvfb display. All in a wine prefix of the check's own, removed at
# the end.
#
# Wine lets a second program open a COM port that is already open, so Windows' one-program-at-
# a-time open cannot be shown here; and a pseudo-terminal takes any line settings and paces
# nothing, so the line settings are checked by windows_tests instead (so is the advice for
# the "Access is denied" of a port another program holds).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
source scripts/msi.sh

readonly WINDOWS_BUILD=${ZELMFLASH_WINDOWS_BUILD:-build-windows}
# What licences/ of the zip and of the installed folder hold.
readonly LICENCES=(ZelmFlash.txt CLI11.txt nlohmann-json.txt Qt.txt LGPL-3.0.txt GPL-3.0.txt
                   GCC-runtime.txt winpthreads.txt)

require_packages wine wine64 unzip wixl msitools icoutils xvfb xdotool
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

# The installer's dialogs and a console of wine's own need a display.
start_display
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
# The console's title needs a console: wineconsole's, on the display, where the output cannot be
# redirected, so the test's result comes as XML.
(cd "$work/tests" && timeout 120 wine wineconsole windows_tests.exe --gtest_filter='ConsoleTitle.*' \
    --gtest_output=xml:title.xml </dev/null >/dev/null 2>&1) || true
check "the console's title in a console of its own (windows_tests, ConsoleTitle)" \
    'tests="1" failures="0" disabled="0" skipped="0" errors="0"' \
    "$(grep -o 'tests="1" failures="[0-9]*" disabled="[0-9]*" skipped="[0-9]*" errors="[0-9]*"' \
        "$work/tests/title.xml" 2>/dev/null | head -1)"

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
left=$(grep -nE '#(if|ifdef|ifndef|else|elif|endif)\b' "$work/zip/$WINDOWS_PACKAGE/README.txt" || true)
check "README.txt keeps no conditional line" "" "$left"

# The programs name the company the installer names (its Manufacturer).
manufacturer=$(sed -n 's/.*<Product .*Manufacturer="\([^"]*\)".*/\1/p' packaging/windows/zelmflash.wxs)
for program in "$work/zip/$WINDOWS_PACKAGE"/*.exe; do
    check "$(basename "$program")'s CompanyName" "$manufacturer" \
        "$(wrestool -x --raw --type=16 "$program" | strings -el | grep -A1 -x CompanyName | tail -1)"
done

echo "== the files' SHA-256"
(cd "$work/zip/$WINDOWS_PACKAGE" && sha256sum --quiet -c SHA256SUMS) &&
    echo "ok: SHA256SUMS in the zip holds every file's SHA-256" || fail "SHA256SUMS in the zip does not match"
check "SHA256SUMS in the zip lists every other file" \
    "$(cd "$work/zip/$WINDOWS_PACKAGE" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort | paste -sd,)" \
    "$(sed 's/^[0-9a-f]*  //' "$work/zip/$WINDOWS_PACKAGE/SHA256SUMS" | sort | paste -sd,)"
(cd dist && sha256sum --quiet -c SHA256SUMS) && check "SHA256SUMS beside the .msi names the .zip and the .msi" \
    "$(basename "$MSI"),$(basename "$ZIP")" "$(sed 's/^[0-9a-f]*  //' dist/SHA256SUMS | sort | paste -sd,)" ||
    fail "SHA256SUMS beside the .msi does not match"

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

for asking in "/?" "-?" "upload /?"; do
    read -ra words <<<"$asking" # "upload /?" is two words, and no pattern to expand
    check "$asking exits 0" 0 "$(cli "${words[@]}")"
    grep -q "^Usage: " "$work/out.txt" && echo "ok: $asking prints the help" ||
        fail "$asking prints no help: $(head -3 "$work/out.txt")"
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

# The redirected output is plain lines, as in a pipe: no escape sequence the reader would see.
if grep -q $'\x1b' "$work/out.txt"; then
    fail "the redirected output holds escape sequences: $(grep -c $'\x1b' "$work/out.txt") lines"
else
    echo "ok: the redirected output holds no escape sequence"
fi

# Every way a Windows user writes or pastes the port names it, and a port above COM9 opens.
for spelling in com7 COM7: '\\.\COM7' "USB Serial Port (COM7)"; do
    start_sim
    check "upload to $spelling exits 0" 0 "$(cli upload "$image" --port "$spelling")"
    cmp -s "$work/expected.bin" "$work/received.bin" && echo "ok: $spelling reached the device on COM7" ||
        fail "$spelling did not bring the image to COM7: $(tail -3 "$work/out.txt")"
done
for spelling in COM12 '\\.\COM12'; do
    SIM_PORT=COM12 start_sim
    check "upload to $spelling exits 0" 0 "$(cli upload "$image" --port "$spelling")"
    cmp -s "$work/expected.bin" "$work/received.bin" && echo "ok: $spelling reached the device on COM12" ||
        fail "$spelling did not bring the image to COM12: $(tail -3 "$work/out.txt")"
done
start_sim

# A file name beyond ASCII reaches the program whole (UTF-8 inside, wide calls outside).
cp "$work/image.bin" "$work/Prüfbild-ß.bin"
check "upload of a file with a non-ASCII name exits 0" 0 \
    "$(cli upload "$(windows_path "$work/Prüfbild-ß.bin")" --port $PORT)"

# The fast transfer waits in one read for the first byte of each answer (the COM port's
# timeouts), so a byte that never came or a read that waited for good would show here.
start_sim --reply-after-ms 5
check "a fast upload exits 0" 0 "$(cli upload "$image" --port $PORT --fast)"
cmp "$work/expected.bin" "$work/received.bin" && echo "ok: the fast upload reached the device whole" ||
    { echo "FAILED: the fast upload delivered other bytes"; cat "$work/out.txt"; failures=$((failures + 1)); }

start_sim --nak-block 2
check "a refused block exits 1" 1 "$(cli upload "$image" --port $PORT)"

stop_sim
check "a missing port exits 3" 3 "$(cli upload "$image" --port COM9)"
grep -q "COM9" "$work/out.txt" ||
    { echo "FAILED: the error names no COM9:"; cat "$work/out.txt"; failures=$((failures + 1)); }

start_sim
check "calibrate exits 0" 0 "$(cli calibrate --port $PORT --channel 1 --ph 7)"

echo "== ports that come and go"
# A port's driver enters the port in the system's list of serial ports (the registry's
# SERIALCOMM) once it can be opened, and takes it out when it goes. Wine enters its ports when
# its server starts, so the list is changed while a program keeps the server running: the first
# ports --wait, which also waits for the port taken out to come back.
readonly SERIAL_PORTS='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
port_value=$(wine reg query "$SERIAL_PORTS" | tr -d '\r' |
    awk -v port="$PORT" '$2 == "REG_SZ" && $3 == port { print $1 }')
in_background() { # in_background LOG ARGUMENT...: the command line, its output to LOG; its PID in $pid
    local log=$1
    shift
    wine "$CLI_EXE" "$@" >"$log" 2>&1 </dev/null &
    pid=$!
    started_pids+=("$pid")
}
# await_end PID: its exit code in $exit_code once it ended; "timeout" when it ran a minute more.
# In this shell, not a subshell: only the shell that started it can wait for it.
await_end() {
    for _ in $(seq 600); do
        kill -0 "$1" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$1" 2>/dev/null; then
        kill "$1"
        wait "$1" 2>/dev/null || true
        exit_code=timeout
        return
    fi
    exit_code=0
    wait "$1" || exit_code=$?
}
start_sim
in_background "$work/wait.txt" ports --wait
waiter=$pid
sleep 3
wine reg delete "$SERIAL_PORTS" /v "$port_value" /f >/dev/null
sleep 1
# The station is told of the port in lower case: Windows names it so too.
in_background "$work/station.txt" station "$image" -p "${PORT,,}" --count 1
station=$pid
for _ in $(seq 300); do
    grep -q "Watching" "$work/station.txt" 2>/dev/null && break
    sleep 0.1
done
wine reg add "$SERIAL_PORTS" /v "$port_value" /d "$PORT" /f >/dev/null
await_end "$waiter"
check "ports --wait exits 0 once $PORT comes back" 0 "$exit_code"
check "ports --wait lists the port that came" "$PORT" "$(tr -d '\r' <"$work/wait.txt")"
await_end "$station"
check "station -p ${PORT,,} --count 1 exits 0 once $PORT comes" 0 "$exit_code"
cmp -s "$work/expected.bin" "$work/received.bin" && echo "ok: the station flashed $PORT once it came" ||
    fail "the station did not bring the image to $PORT: $(tr -d '\r' <"$work/station.txt" | tail -3)"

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
# The system's PATH as the registry holds it for every user.
system_path() {
    wine reg query 'HKLM\System\CurrentControlSet\Control\Session Manager\Environment' /v PATH 2>/dev/null |
        tr -d '\r' | sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# A text value of the ZelmFlash uninstall entry, as the registry wine writes out holds it,
# without its quotes and escapes.
uninstall_value() {
    awk -v name="\"$1\"=" '/^\[/ { key = $1; ours = 0 }
         /^"DisplayName"="ZelmFlash"/ { ours = 1 }
         key ~ /Uninstall/ && index($0, name) == 1 { value[key] = substr($0, length(name) + 1) }
         ours && (key in value) && !(key in said) { said[key]; print value[key] }' \
        "$WINEPREFIX/system.reg" | head -1 | sed 's/^"//; s/"$//; s/\\\\/\\/g'
}
path_before=$(system_path)
check "msiexec /i exits 0" 0 "$(msiexec /i "$MSI")"
installed_windows=$(windows_path "$INSTALLED")
case ";$(system_path);" in
    *";$installed_windows;"* | *";$installed_windows\\;"*) echo "ok: the system's PATH holds $installed_windows" ;;
    *) fail "the system's PATH does not hold $installed_windows: $(system_path)" ;;
esac
check "zelmflash-cli --version from C:\\ through the PATH exits 0" 0 \
    "$(code=0; wine cmd /c 'cd /d C:\ && zelmflash-cli --version' >"$work/out.txt" 2>&1 </dev/null || code=$?; echo $code)"
grep -qF "$ZELMFLASH_VERSION" "$work/out.txt" || fail "zelmflash-cli through the PATH names no $ZELMFLASH_VERSION: $(cat "$work/out.txt")"
# Settings > Apps shows an installed .msi's icon from its product entry, where msiexec puts the
# icon ARPPRODUCTICON names.
icon=$(awk '/^\[/ { icon = ""; ours = 0 } /^"ProductIcon"=/ { icon = $0 }
            /^"ProductName"="ZelmFlash"/ { ours = 1 } ours && icon { print icon; exit }' \
        "$WINEPREFIX/system.reg" | sed 's/^"ProductIcon"="//; s/"$//; s/\\\\/\\/g')
[ -n "$icon" ] && [ -s "$(winepath -u "$icon" 2>/dev/null)" ] &&
    echo "ok: the Apps entry has its icon, $icon" || fail "the Apps entry has no icon: \"$icon\""
check "the Apps entry's install location" "$installed_windows\\" "$(uninstall_value InstallLocation)"
check "the Apps entry's publisher" "Zelmaris devices" "$(uninstall_value Publisher)"
size=$(uninstall_value Size)
[ "${size:-0}" -gt 0 ] 2>/dev/null && echo "ok: the Apps entry's size, $size KiB" || fail "the Apps entry has no size: \"$size\""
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
make_msi "$NEWER_MSI_VERSION" "dist/$WINDOWS_PACKAGE" $window "$WINDOWS_BUILD" "$work/newer.msi"
check "msiexec /i of a newer version exits 0" 0 "$(msiexec /i "$work/newer.msi")"
check "one uninstall entry, the newer" "$NEWER_MSI_VERSION" "$(uninstall_entries)"
[ -e "$INSTALLED/zelmflash-cli.exe" ] || fail "the upgrade left no zelmflash-cli.exe"

check "msiexec /x exits 0" 0 "$(msiexec /x "$work/newer.msi")"
[ -e "$INSTALLED" ] && fail "the uninstall left $(find "$INSTALLED" | head -5)" ||
    echo "ok: Program Files\\ZelmFlash is gone"
check "the Start menu's entries after the uninstall" "" "$(start_menu)"
check "uninstall entries after the uninstall" "" "$(uninstall_entries)"
# Wine's msiexec leaves the separator of the entry it took away (";;"), which Windows' does not;
# an empty entry is no folder, so the PATHs are compared by their folders.
path_entries() {
    tr ';' '\n' | sed '/^$/d' | paste -sd';'
}
check "the system's PATH after the uninstall is as before" "$(path_entries <<<"$path_before")" \
    "$(system_path | path_entries)"

echo "== the installer's dialogs"
# Clicked through as a user does, by the keys: Welcome's Next; the licence's Next, which does
# nothing until the licence is accepted; the licence accepted and Next; another folder typed
# over the one offered, and Install by its access key (Alt+I, which like a click takes the
# focus from the folder's field, and so its text into the installer); at the end Finish.
# Without a window manager the keys go to the dialog that wine gives the focus.
readonly CHOSEN_FOLDER='C:\ZelmFlash Test\'
wine msiexec /i "$(windows_path "$MSI")" >"$work/dialogs.txt" 2>&1 </dev/null &
setup_pid=$!
started_pids+=("$setup_pid")
if timeout 60 xdotool search --sync --onlyvisible --name "^ZelmFlash Setup\$" >/dev/null 2>&1; then
    for step in Return Return space Return "ctrl+a" "type $CHOSEN_FOLDER" alt+i; do
        sleep 1.5
        if [[ $step == type* ]]; then
            xdotool type --delay 30 "${step#type }"
        else
            xdotool key "$step"
        fi
    done
    # The end dialog comes once the files are in place.
    for _ in $(seq 60); do
        [ -e "$WINEPREFIX/drive_c/ZelmFlash Test/zelmflash-cli.exe" ] && break
        sleep 0.5
    done
    sleep 3
    xdotool key Return
else
    fail "the installer showed no dialog"
fi
setup_code=0
timeout 60 tail --pid="$setup_pid" -f /dev/null || kill "$setup_pid" 2>/dev/null
wait "$setup_pid" || setup_code=$?
wineserver -w
check "msiexec /i through its dialogs exits 0" 0 "$setup_code"
[ -e "$WINEPREFIX/drive_c/ZelmFlash Test/zelmflash-cli.exe" ] &&
    echo "ok: the dialogs installed into the folder chosen, $CHOSEN_FOLDER" ||
    fail "the dialogs installed nothing into $CHOSEN_FOLDER"
case ";$(system_path);" in
    *";$CHOSEN_FOLDER;"* | *";${CHOSEN_FOLDER%\\};"*) echo "ok: the system's PATH holds the folder chosen" ;;
    *) fail "the system's PATH does not hold $CHOSEN_FOLDER: $(system_path)" ;;
esac
check "msiexec /x after the dialogs exits 0" 0 "$(msiexec /x "$MSI")"
[ -e "$WINEPREFIX/drive_c/ZelmFlash Test" ] && fail "the uninstall left $CHOSEN_FOLDER" ||
    echo "ok: $CHOSEN_FOLDER is gone"
check "the system's PATH after that uninstall is as before" "$(path_entries <<<"$path_before")" \
    "$(system_path | path_entries)"

finish Windows
