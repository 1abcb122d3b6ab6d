#!/usr/bin/env bash
# Takes the window's screenshots in docs/ on an Xvfb display of its own: the Firmware tab at 100,
# 150 and 200 % scaling (QT_SCALE_FACTOR), and both tabs in English, German and Spanish. Run it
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

for percent in 100 150 200; do
    export QT_SCALE_FACTOR="$((percent / 100)).$((percent % 100 / 10))"
    shoot "window-$percent.png" - --lang en
done
unset QT_SCALE_FACTOR
shoot firmware-tab.png - --lang en
shoot settings-tab.png alt+s --lang en
shoot firmware-tab-de.png - --lang de
shoot settings-tab-de.png alt+e --lang de
shoot firmware-tab-es.png - --lang es
shoot settings-tab-es.png alt+j --lang es
