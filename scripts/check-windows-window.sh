#!/usr/bin/env bash
# Checks the Windows window under wine, on an Xvfb display of its own, as a Windows user meets
# it: unpacked from the zip, it starts with its title and both tabs, lists the COM port wine maps
# to the simulator, and an upload through its own controls (Settings: the port, Apply; Firmware:
# Open file..., Update) reaches the simulator byte for byte; its list follows a port that comes
# while it runs; installed from the .msi, it starts
# from Program Files and is uninstalled. The screenshots go to docs/windows-*.png.
#
# Needs `bash scripts/windows.sh --window` (the zip and the installer with the window) and the
# Linux simulator (build/sim/zelmflash-sim, made by scripts/setup.sh). Not run by CI: the Qt it
# needs takes about half an hour to build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

require_packages wine wine64 unzip xvfb xdotool imagemagick
source scripts/wine.sh

readonly TITLE="Firmware Uploader, ver.$ZELMFLASH_VERSION"

unzip -q "$ZIP" -d "$work/zip"
readonly WINDOW_EXE=$work/zip/$WINDOWS_PACKAGE/zelmflash.exe
[ -e "$WINDOW_EXE" ] || { echo "$ZIP holds no window: run bash scripts/windows.sh --window"; exit 1; }

start_display

start_wine
# Wine has no Arial, the window's font; Liberation Sans, its metric twin, stands in for it as
# Arial itself would on Windows.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v Arial /d "Liberation Sans" /f >/dev/null
wineserver -w

window_pid=
# start_window EXE ARGUMENT...: starts the window and waits until it shows; its X window in
# $window, empty when none showed within a minute.
start_window() {
    wine "$@" >"$work/window.txt" 2>&1 </dev/null &
    window_pid=$!
    started_pids+=("$window_pid")
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^$TITLE\$" 2>/dev/null |
        head -1) || true
    sleep 2 # the first paint
}
# Presses keys in the window, one after the other. Without a window manager nothing gives the
# window the focus, so the keys are sent to it.
press() {
    local key
    for key in "$@"; do
        xdotool key --window "$window" "$key" 2>/dev/null
        sleep 0.7
    done
}
# Keys sent so arrive without the shift key: the text holds no capitals and no colon.
type_text() {
    xdotool type --window "$window" --delay 30 "$1" 2>/dev/null
    sleep 0.7
}
# shoot NAME [BELOW]: the window as it is now, and BELOW more pixels under it (for a list it has
# opened), in docs/NAME.
visible_windows() {
    xdotool search --onlyvisible --name '' 2>/dev/null | sort
}
shoot() {
    local X Y WIDTH HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$window" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    import -window root -crop "${WIDTH}x$((HEIGHT + ${2:-0}))+$X+$Y" +repage "docs/$1" &&
        echo "docs/$1"
}
# Waits until the window is gone, or ends it after a while.
end_window() {
    for _ in $(seq 100); do
        kill -0 "$window_pid" 2>/dev/null || break
        sleep 0.1
    done
    kill "$window_pid" 2>/dev/null || true
    wait "$window_pid" 2>/dev/null || true
}

echo "== the window from the zip"
make_image
start_window "$WINDOW_EXE" --lang en
[ -n "$window" ] || { cat "$work/window.txt"; fail "no window titled $TITLE showed"; finish "Windows window"; }
echo "ok: the window shows, titled $TITLE"
shoot windows-firmware-tab.png

# The Settings tab: the box lists the COM ports present, wine's COM1 and the simulator's,
# which is chosen from the list (the last); Apply stores it.
press alt+s alt+p alt+Down
shoot windows-settings-tab.png
press End Return alt+a
conf=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -name zelmdev.conf | head -1)
check "Apply stores the simulator's port" "COM=$PORT" \
    "$(tr -d '\r\0' <"${conf:-/dev/null}" | grep '^COM=')"

# The Firmware tab: Open file... shows Windows' file dialog, which takes the image's path.
press alt+f
# The dialog is the window that shows after Open file...; the image's path is given without its
# drive (all of wine's files are on Z:, the current drive), lower-case as Windows allows.
main_window=$window
before=$(visible_windows)
press alt+o
sleep 2
window=$(comm -13 <(echo "$before") <(visible_windows) | head -1)
if [ -n "$window" ]; then
    echo "ok: Open file... shows the file dialog"
    image_path=$(windows_path "$work/image.bin")
    image_path=${image_path#?:}
    type_text "${image_path,,}"
    press Return
else
    fail "Open file... showed no dialog"
fi
window=$main_window
sleep 2
press alt+u
for _ in $(seq 120); do
    [ -s "$work/received.bin" ] && break
    sleep 0.5
done
sleep 10 # the program's own steps after the last block, until it says how the upload ended
shoot windows-upload-succeeded.png
cmp "$work/expected.bin" "$work/received.bin" && echo "ok: the device received the image and its filler" ||
    fail "the device received other bytes than the image and its filler"
press alt+c
end_window

echo "== the window follows the plug"
# A port's driver enters the port in the system's list of serial ports (the registry's
# SERIALCOMM) once it can be opened, and takes it out when it goes. The window starts with no
# port listed and no port stored; the simulator's port then comes, and Apply with the box empty
# stores the first port listed: the one that came. Wine enters its ports when its server starts,
# so a program keeps the server running meanwhile (ports --wait, until the port comes).
readonly SERIAL_PORTS='HKLM\HARDWARE\DEVICEMAP\SERIALCOMM'
listed_ports=$(wine reg query "$SERIAL_PORTS" | tr -d '\r' | awk '$2 == "REG_SZ" { print $1 "=" $3 }')
wine "$work/zip/$WINDOWS_PACKAGE/zelmflash-cli.exe" ports --wait >/dev/null 2>&1 </dev/null &
started_pids+=($!)
sleep 3
for entry in $listed_ports; do
    wine reg delete "$SERIAL_PORTS" /v "${entry%%=*}" /f >/dev/null
done
rm -f "$conf"
start_window "$WINDOW_EXE" --lang en
[ -n "$window" ] || fail "the window did not show again"
for entry in $listed_ports; do
    if [ "${entry#*=}" = "$PORT" ]; then
        wine reg add "$SERIAL_PORTS" /v "${entry%%=*}" /d "$PORT" /f >/dev/null
    fi
done
sleep 2 # the list is made again once the notices have settled
press alt+s alt+a
conf=$(find "$WINEPREFIX/drive_c/users" -maxdepth 2 -name zelmdev.conf | head -1)
check "Apply with the box empty stores the port that came while the window ran" "COM=$PORT" \
    "$(tr -d '\r\0' <"${conf:-/dev/null}" 2>/dev/null | grep '^COM=')"
press alt+c
end_window

echo "== the window from the installer"
check "msiexec /i exits 0" 0 "$(msiexec /i "$MSI")"
[ -e "$INSTALLED/zelmflash.exe" ] && echo "ok: zelmflash.exe is installed" || fail "zelmflash.exe is not installed"
start_menu | grep -q "ZelmFlash.lnk" && echo "ok: the Start menu has ZelmFlash" ||
    fail "the Start menu has no ZelmFlash: $(start_menu)"
start_window "$INSTALLED/zelmflash.exe" --lang en
[ -n "$window" ] && echo "ok: the installed window shows" || fail "the installed window did not show"
press alt+c
end_window
check "msiexec /x exits 0" 0 "$(msiexec /x "$MSI")"
[ -e "$INSTALLED" ] && fail "the uninstall left $(find "$INSTALLED" | head -5)" ||
    echo "ok: Program Files\\ZelmFlash is gone"

finish "Windows window"
