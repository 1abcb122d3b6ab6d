#!/usr/bin/env bash
# Takes the window's screenshots in docs/ on an Xvfb display of its own: the Firmware tab at 100,
# 125, 150 and 200 % scaling (QT_SCALE_FACTOR), and both tabs in English, German and Spanish, the
# German and Spanish ones also at 125 and 150 %. Run it
# after a build (bash scripts/run.sh or scripts/test.sh) when the window's look has changed.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/packages.sh"
require_packages xvfb xdotool imagemagick

WINDOW="$ROOT/build/app/zelmflash"
DOCS="$ROOT/docs"
WORK="$(mktemp -d)"
export HOME="$WORK" # a settings file of our own: the port box shows the default
pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
    done
    rm -rf "$WORK"
}
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1200x24 -nolisten tcp 3>"$WORK/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do
    [ -s "$WORK/display" ] && break
    sleep 0.1
done
export DISPLAY=":$(cat "$WORK/display")"

# shoot OUTPUT KEY ARGUMENT...: starts the window with ARGUMENTs, presses KEY (none: -) and saves
# what the window shows.
shoot() {
    local output=$1 key=$2 window pid
    shift 2
    QT_QPA_PLATFORM=xcb "$WINDOW" "$@" >/dev/null 2>&1 &
    pid=$!
    window="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)"
    sleep 1 # the first paint
    if [ "$key" != - ]; then
        xdotool windowfocus --sync "$window" key "$key"
        sleep 0.5
    fi
    import -window "$window" "$DOCS/$output"
    kill "$pid"
    wait "$pid" 2>/dev/null || true
    echo "docs/$output"
}

# UPLOADS_ONLY=1 takes only the upload shots below.
if [ -z "${UPLOADS_ONLY:-}" ]; then
for percent in 100 125 150 200; do
    export QT_SCALE_FACTOR="$((percent / 100)).$(printf %02d $((percent % 100)))"
    shoot "window-$percent.png" - --lang en
done
# German and Spanish are the longest texts: each tab at the scales of common desktops.
for percent in 125 150; do
    export QT_SCALE_FACTOR="$((percent / 100)).$(printf %02d $((percent % 100)))"
    shoot "firmware-tab-de-$percent.png" - --lang de
    shoot "settings-tab-de-$percent.png" alt+e --lang de
    shoot "firmware-tab-es-$percent.png" - --lang es
    shoot "settings-tab-es-$percent.png" alt+j --lang es
done
unset QT_SCALE_FACTOR
shoot firmware-tab.png - --lang en
shoot settings-tab.png alt+s --lang en
shoot firmware-tab-de.png - --lang de
shoot settings-tab-de.png alt+e --lang de
shoot firmware-tab-es.png - --lang es
shoot settings-tab-es.png alt+j --lang es
fi

# WINDOW_ONLY=1 takes only the shots above.
[ -z "${WINDOW_ONLY:-}" ] || exit 0

# Uploads into the simulator, with the firmware file given on the command line and the simulator's
# device stored as the port, in a home of their own so that the shots above keep the default.
SIM="$ROOT/build/sim/zelmflash-sim"
UPLOAD_HOME="$WORK/upload"
mkdir -p "$UPLOAD_HOME"
printf '[DOSER]\nCOM=%s\n' "$UPLOAD_HOME/doser" >"$UPLOAD_HOME/zelmdev.conf"

# image BYTES: a firmware file of BYTES bytes.
image() {
    head -c "$1" /dev/urandom >"$UPLOAD_HOME/firmware.bin"
    echo "$UPLOAD_HOME/firmware.bin"
}

# shoot_upload OUTPUT BYTES SECONDS KEYS SIM-OPTION...: starts the simulator with SIM-OPTIONs and
# the window with an image of BYTES bytes, presses KEYS one after the other, waits SECONDS and
# saves the window, with a margin around it when MARGIN (pixels) is given, for a box it shows.
shoot_upload() {
    local output=$1 bytes=$2 seconds=$3 keys=$4 margin=$5 window pid sim key x y X Y WIDTH HEIGHT
    shift 5
    "$SIM" --link "$UPLOAD_HOME/doser" "$@" >/dev/null 2>&1 &
    sim=$!
    for _ in $(seq 50); do
        [ -e "$UPLOAD_HOME/doser" ] && break
        sleep 0.1
    done
    HOME="$UPLOAD_HOME" QT_QPA_PLATFORM=xcb "$WINDOW" --lang en "$(image "$bytes")" >/dev/null 2>&1 &
    pid=$!
    window="$(timeout 20 xdotool search --sync --onlyvisible --pid "$pid" | head -n 1)"
    sleep 1
    for key in $keys; do
        if [ "${key#sleep:}" != "$key" ]; then
            sleep "${key#sleep:}"
        else
            xdotool windowfocus --sync "$window" key "$key"
        fi
    done
    sleep "$seconds"
    read -r X Y WIDTH HEIGHT < <(xdotool getwindowgeometry --shell "$window" |
        sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' ')  || true
    local left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT)) other
    # A box the window shows (without a window manager it has no frame) widens the shot.
    for other in $(xdotool search --onlyvisible --pid "$pid"); do
        read -r X Y WIDTH HEIGHT < <(xdotool getwindowgeometry --shell "$other" |
            sed -n 's/^\(X\|Y\|WIDTH\|HEIGHT\)=//p' | tr '\n' ' ') || true
        left=$((X < left ? X : left))
        top=$((Y < top ? Y : top))
        right=$((X + WIDTH > right ? X + WIDTH : right))
        bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
    done
    x=$((left > margin ? left - margin : 0))
    y=$((top > margin ? top - margin : 0))
    import -window root -crop "$((right - left + 2 * margin))x$((bottom - top + 2 * margin))+$x+$y" \
        +repage "$DOCS/$output"
    kill "$pid" "$sim" 2>/dev/null || true
    wait "$pid" "$sim" 2>/dev/null || true
    echo "docs/$output"
}

shoot_upload upload-succeeded.png 3000 14 alt+u 0
shoot_upload upload-failed.png 3000 4 alt+u 0 --nak-block 5
shoot_upload rescue-prompt.png 3000 2 "alt+r alt+u" 0
shoot_upload close-question.png 8000 1 "alt+u sleep:4 alt+c" 8
shoot_upload upload-stopped.png 8000 1 "alt+u sleep:5 Escape" 0
