#!/usr/bin/env bash
# Proves the arm64 build of scripts/arm64.sh here, under emulation: qemu-aarch64-static is called
# directly (no binfmt registration is counted on), with -L the arm64 root the build linked
# against. The arm64 zelmflash-cli prints its version and lists the ports, and uploads an image,
# byte for byte, into this machine's simulator on a pseudo-terminal, and into it again through
# Debian's ser2net; the arm64 packages unpack with dpkg -x into a scratch root, hold arm64
# programs, pass lintian and depend on arm64 Qt packages (the command line's on no Qt Gui or
# Widgets, the window's on the command line's package of the same version); and the arm64 window
# starts on an Xvfb display and shows its title (--no-window leaves that out).
#
#   bash scripts/check-arm64.sh [--no-window]
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

WINDOW=1
case "${1:-}" in
    --no-window) WINDOW=0 ;;
    "") ;;
    *) echo "usage: $0 [--no-window]" >&2; exit 64 ;;
esac
readonly WINDOW
readonly CACHE=${ZELMFLASH_CACHE:-$HOME/.cache/zelmflash}/arm64
readonly ARM64_ROOT=$CACHE/root
readonly BUILD=${ZELMFLASH_ARM64_BUILD:-build-arm64}
readonly TITLE="Firmware Uploader, ver.$ZELMFLASH_VERSION"
readonly IMAGE_BYTES=3000 # 24 blocks, the last one completed with filler

require_packages qemu-user-static ser2net lintian file perl
((WINDOW)) && require_packages xvfb xdotool x11-utils
[ -x "$BUILD/cli/zelmflash-cli" ] && [ -d "$ARM64_ROOT" ] ||
    { echo "check-arm64: no arm64 build: run scripts/arm64.sh first" >&2; exit 1; }
# The simulator is this machine's own: the Doser on the other end of the line.
if [ ! -x build/sim/zelmflash-sim ]; then
    (BUILD_TARGETS=(zelmflash-sim) && source scripts/setup.sh)
fi
readonly SIM=$PWD/build/sim/zelmflash-sim

WORK="$(mktemp -d)"
export HOME="$WORK/home" # the programs may read ~/zelmdev.conf; leave the real one alone
mkdir "$HOME"
pids=()
cleanup() {
    end_processes "${pids[@]}"
    rm -rf "$WORK"
}
trap cleanup EXIT

started=$SECONDS
step() {
    echo "== $* (at $((SECONDS - started)) s)"
}
fail() {
    echo "check-arm64: $*" >&2
    exit 1
}

# arm64 PROGRAM ARGUMENTS...: runs an arm64 program of the build under emulation.
arm64() {
    local program=$1
    shift
    qemu-aarch64-static -L "$ARM64_ROOT" "$BUILD/$program" "$@"
}

free_tcp_port() {
    perl -MIO::Socket::INET -e \
        'print IO::Socket::INET->new(Listen => 1, LocalAddr => "127.0.0.1", LocalPort => 0)->sockport'
}
# listening PORT: something listens on the loopback's TCP PORT (read from the kernel's table, so
# that the check itself never holds the port).
listening() {
    grep -qi "^ *[0-9]*: 0100007F:$(printf '%04X' "$1") 00000000:0000 0A" /proc/net/tcp
}

step "the programs are arm64"
for program in cli/zelmflash-cli sim/zelmflash-sim app/zelmflash; do
    kind="$(file -L "$BUILD/$program")"
    echo "$kind"
    [[ $kind == *"ARM aarch64"* ]] || fail "$program is not an arm64 program"
done

step "zelmflash-cli --version under qemu"
version="$(arm64 cli/zelmflash-cli --version)"
echo "$version"
[ "$version" = "$ZELMFLASH_VERSION" ] || fail "it printed '$version', not $ZELMFLASH_VERSION"

step "zelmflash-cli ports under qemu"
arm64 cli/zelmflash-cli ports || fail "ports ended with exit code $?"
arm64 cli/zelmflash-cli ports --json >"$WORK/ports.json" || fail "ports --json ended with exit code $?"
head -c 200 "$WORK/ports.json"
grep -q '^\[' "$WORK/ports.json" || fail "ports --json printed no JSON list"

start_simulator() {
    rm -f "$WORK/received.bin"
    "$SIM" --link "$WORK/doser" --out "$WORK/received.bin" >"$WORK/sim.out" 2>&1 &
    sim=$!
    pids+=("$sim")
    wait_for 10 test -L "$WORK/doser" || fail "zelmflash-sim made no link: $(cat "$WORK/sim.out")"
}

stop_simulator_and_compare() {
    kill -INT "$sim"
    wait "$sim" || fail "zelmflash-sim ended with exit code $? after SIGINT"
    cmp -n "$IMAGE_BYTES" "$WORK/image.bin" "$WORK/received.bin" ||
        fail "the simulator received other bytes than the image's"
    echo "the simulator received the image's $IMAGE_BYTES bytes"
}

head -c "$IMAGE_BYTES" /dev/urandom >"$WORK/image.bin"

step "the arm64 zelmflash-cli uploads into the simulator on a pseudo-terminal"
start_simulator
timeout 300 qemu-aarch64-static -L "$ARM64_ROOT" "$BUILD/cli/zelmflash-cli" upload \
    "$WORK/image.bin" -p "$WORK/doser" --wake-timeout 20 || fail "the upload ended with exit code $?"
stop_simulator_and_compare

step "the arm64 zelmflash-cli uploads into the simulator through ser2net"
start_simulator
port=$(free_tcp_port)
cat >"$WORK/ser2net.yaml" <<EOF
connection: &doser
  accepter: tcp,127.0.0.1,$port
  connector: serialdev,$(readlink -f "$WORK/doser"),19200n81,local
  options:
    chardelay: false
EOF
ser2net -n -c "$WORK/ser2net.yaml" -P "$WORK/ser2net.pid" &
pids+=($!)
wait_for 10 listening "$port" || fail "ser2net does not listen on $port"
timeout 300 qemu-aarch64-static -L "$ARM64_ROOT" "$BUILD/cli/zelmflash-cli" upload \
    "$WORK/image.bin" -p "socket://127.0.0.1:$port" --wake-timeout 20 ||
    fail "the upload through ser2net ended with exit code $?"
stop_simulator_and_compare

step "the arm64 packages"
cli_deb=$(ls "$BUILD"/zelmflash-cli_"$ZELMFLASH_VERSION"_arm64.deb)
window_deb=$(ls "$BUILD"/zelmflash_"$ZELMFLASH_VERSION"_arm64.deb)
lintian --fail-on error,warning "$cli_deb" "$window_deb"
# depends_on DEB: the package names its Depends field lists, one a line.
depends_on() {
    dpkg-deb -f "$1" Depends | tr ',' '\n' | sed 's/^ *//; s/[ (].*//'
}
for deb in "$cli_deb" "$window_deb"; do
    [ "$(dpkg-deb -f "$deb" Architecture)" = arm64 ] || fail "$deb is not for arm64"
    mkdir -p "$WORK/scratch"
    dpkg -x "$deb" "$WORK/scratch"
    for package in $(depends_on "$deb"); do
        [[ $package == zelmflash* ]] && continue
        grep -q "^$package " "$CACHE/root.packages" ||
            fail "$(basename "$deb") depends on $package, which is no arm64 package of the archive"
    done
done
for program in zelmflash zelmflash-cli zelmflash-sim; do
    file -L "$WORK/scratch/usr/bin/$program" | grep -q 'ARM aarch64' ||
        fail "the packages hold no arm64 /usr/bin/$program"
done
for file in share/man/man1/zelmflash-cli.1.gz share/fish/vendor_completions.d/zelmflash-cli.fish \
    share/applications/zelmflash.desktop share/metainfo/io.github.zelmflash.ZelmFlash.metainfo.xml \
    share/icons/hicolor/scalable/apps/zelmflash.svg; do
    [ -s "$WORK/scratch/usr/$file" ] || fail "the packages hold no /usr/$file"
done
echo "the packages unpack: $(find "$WORK/scratch" -type f | wc -l) files"
depends_on "$cli_deb" | grep -qx libqt6core6 || fail "zelmflash-cli depends on no libqt6core6"
if depends_on "$cli_deb" | grep -E '^libqt6(gui|widgets)6$'; then
    fail "zelmflash-cli depends on Qt Gui or Widgets"
fi
depends_on "$window_deb" | grep -qx libqt6widgets6 || fail "zelmflash depends on no libqt6widgets6"
dpkg-deb -f "$window_deb" Depends | grep -q "zelmflash-cli (= $ZELMFLASH_VERSION)" ||
    fail "zelmflash does not depend on zelmflash-cli $ZELMFLASH_VERSION"
echo "zelmflash-cli: $(dpkg-deb -f "$cli_deb" Depends)"
echo "zelmflash: $(dpkg-deb -f "$window_deb" Depends)"

if ((WINDOW)); then
    step "the arm64 window under Xvfb: its title"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    pids+=($!)
    wait_for 10 test -s "$WORK/display" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(cat "$WORK/display")"
    # qemu's -L reaches the root for opening files but not for every call (Qt looks for its
    # plug-in folder with access()), so the plug-ins are named by their path here.
    QT_QPA_PLATFORM=xcb QT_PLUGIN_PATH="$ARM64_ROOT/usr/lib/aarch64-linux-gnu/qt6/plugins" \
        qemu-aarch64-static -L "$ARM64_ROOT" "$BUILD/app/zelmflash" --lang en \
        >"$WORK/window.log" 2>&1 &
    window_pid=$!
    pids+=("$window_pid")
    window_started=$SECONDS
    window="$(timeout 120 xdotool search --sync --onlyvisible --name "^${TITLE//./\\.}\$" |
        head -n 1)" || fail "no visible window titled '$TITLE': $(cat "$WORK/window.log")"
    [ "$(xdotool getwindowpid "$window")" = "$window_pid" ] ||
        fail "the window titled '$TITLE' is not the arm64 program's"
    echo "the window showed its title after $((SECONDS - window_started)) s"
    xwininfo -id "$window" | grep -E 'Window id|Map State'
fi
step "the arm64 checks passed"
