#!/usr/bin/env bash
# CI: builds the two Debian packages (scripts/package.sh, from the tested build) and checks them
# with lintian. Installs the command line's package, zelmflash-cli, alone with apt-get: it holds
# the command line and the simulator with their manual pages and shell completion, and neither it
# nor anything it depends on is Qt Gui or Widgets; the installed zelmflash-cli prints its version
# and uploads into the installed zelmflash-sim. Then the window's package, zelmflash: apt-get
# refuses it without zelmflash-cli of its version, and installs it with it; it depends on the font
# the window's layout is drawn for, its menu entry claims the firmware types and has German and
# Spanish names; the window answers
# --version and runs under the offscreen platform and under Xvfb, where its window is looked up
# by its title. Removing zelmflash-cli takes the window's package with it. The packages are
# removed again at the end unless they were installed before.
set -euo pipefail
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$ROOT/scripts/packages.sh"
require_packages lintian desktop-file-utils appstream xvfb xdotool x11-utils

readonly TITLE="Firmware Uploader, ver.$ZELMFLASH_VERSION"
readonly IMAGE_BYTES=3000 # 24 blocks, the last one completed with filler

WORK="$(mktemp -d)"
export HOME="$WORK/home" # the programs may read ~/zelmdev.conf; leave the real one alone
mkdir "$HOME"
pids=()
installed_before=false
for package in zelmflash zelmflash-cli; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
        installed_before=true
    fi
done
package_installed=false

cleanup() {
    end_processes "${pids[@]}"
    if $package_installed && ! $installed_before; then
        as_root apt-get remove -y -qq zelmflash-cli >/dev/null # the window's package with it
    fi
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "check-package: $*" >&2
    exit 1
}

step() {
    echo "== $*"
}

check_package_file() {
    step "lintian $(basename "$1")"
    lintian --fail-on error,warning --display-info "$1"
}

# apt_install DEB...: installs the packages with apt-get. --reinstall: the same version may be
# installed already and must be replaced by this build.
apt_install() {
    (cd "$(dirname "$1")" && as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --reinstall "${@/#*\//./}")
    package_installed=true
    hash -r
}

# holds PACKAGE FILE...: each FILE belongs to the installed PACKAGE.
holds() {
    local package=$1 file
    shift
    for file in "$@"; do
        dpkg -L "$package" | grep -x "$file" >/dev/null || fail "$package holds no $file"
    done
}

on_path() {
    local program
    for program in "$@"; do
        [ "$(command -v "$program")" = "/usr/bin/$program" ] ||
            fail "$program on PATH is $(command -v "$program" || echo missing), not /usr/bin/$program"
    done
}

# The packages an installed PACKAGE needs, its own dependencies and theirs, one a line.
needed_by() {
    apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
        --no-replaces --no-enhances "$1" | sed -n 's/^ *\(Pre\)\{0,1\}Depends: \([^ <>]*\).*/\2/p' |
        sed 's/:.*//' | sort -u
}

install_cli_package() {
    step "apt-get install $(basename "$1"), alone"
    apt_install "$1"
    dpkg-query -W -f='${Status}' zelmflash 2>/dev/null | grep -q "install ok installed" &&
        ! $installed_before && fail "installing zelmflash-cli installed the window's package"
    on_path zelmflash-cli zelmflash-sim
    holds zelmflash-cli /usr/share/man/man1/zelmflash-cli.1.gz /usr/share/man/man1/zelmflash-sim.1.gz \
        /usr/share/bash-completion/completions/zelmflash-cli \
        /usr/share/zsh/vendor-completions/_zelmflash-cli \
        /usr/share/fish/vendor_completions.d/zelmflash-cli.fish /usr/share/doc/zelmflash-cli/copyright
    step "what zelmflash-cli needs"
    local needed
    needed="$(needed_by zelmflash-cli)"
    grep -x libqt6core6 <<<"$needed" >/dev/null || fail "zelmflash-cli needs no libqt6core6"
    if grep -E '^(libqt6(gui|widgets|opengl|xcbqpa)6|libx11-6|libxcb1|libgl1|libegl1)$' <<<"$needed"; then
        fail "zelmflash-cli needs the window's libraries"
    fi
    echo "$(wc -l <<<"$needed") packages, none of them Qt Gui or Widgets"
}

install_window_package() {
    step "apt-get install $(basename "$2") needs zelmflash-cli $ZELMFLASH_VERSION"
    as_root apt-get remove -y -qq zelmflash-cli >/dev/null
    if (cd "$(dirname "$2")" && as_root apt-get install -s "./$(basename "$2")" >"$WORK/alone.txt" 2>&1); then
        fail "apt-get would install the window's package without zelmflash-cli"
    fi
    grep "zelmflash-cli (= $ZELMFLASH_VERSION)" "$WORK/alone.txt" ||
        fail "apt-get refused the window's package for another reason: $(cat "$WORK/alone.txt")"
    step "apt-get install $(basename "$1") $(basename "$2")"
    apt_install "$1" "$2"
    on_path zelmflash zelmflash-cli zelmflash-sim
    holds zelmflash /usr/share/man/man1/zelmflash.1.gz /usr/share/applications/zelmflash.desktop \
        /usr/share/metainfo/io.github.zelmflash.ZelmFlash.metainfo.xml \
        /usr/share/icons/hicolor/scalable/apps/zelmflash.svg /usr/share/doc/zelmflash/copyright
    local needed
    needed="$(needed_by zelmflash)"
    local package
    for package in zelmflash-cli libqt6widgets6 libqt6gui6 libqt6svg6; do
        grep -x "$package" <<<"$needed" >/dev/null || fail "zelmflash needs no $package"
    done
    desktop-file-validate /usr/share/applications/zelmflash.desktop
    check_menu_entry /usr/share/applications/zelmflash.desktop
    step "appstreamcli validate"
    # --no-net: CI has no internet, so the screenshots' addresses are not fetched.
    appstreamcli validate --no-net /usr/share/metainfo/io.github.zelmflash.ZelmFlash.metainfo.xml
}

# The package brings the font the window's layout is drawn for (Arial's metric twin).
check_dependencies() {
    step "the package's dependencies"
    local depends
    depends="$(dpkg-deb --field "$1" Depends)"
    echo "Depends: $depends"
    grep -Eq '(^|, )fonts-liberation($| |,)' <<<"$depends" ||
        fail "the package does not depend on fonts-liberation"
}

# The menu entry offers ZelmFlash for the firmware formats alone, never for every binary file,
# and speaks German and Spanish; the formats have their types where the system has none.
check_menu_entry() {
    step "the menu entry's types and names"
    local entry="$1" mime_types type language key
    mime_types="$(sed -n 's/^MimeType=//p' "$entry")"
    echo "MimeType=$mime_types"
    case ";$mime_types" in
    *";application/octet-stream;"*) fail "the menu entry claims application/octet-stream" ;;
    esac
    for type in application/x-ihex application/x-srecord application/x-raw-firmware; do
        case ";$mime_types" in
        *";$type;"*) ;;
        *) fail "the menu entry does not claim $type" ;;
        esac
        grep -q "type=\"$type\"" /usr/share/mime/packages/zelmflash.xml ||
            fail "no MIME type $type is defined"
    done
    if command -v update-mime-database >/dev/null; then
        grep -qx 'application/x-ihex:\*\.hex' /usr/share/mime/globs ||
            fail "the MIME database does not know *.hex as application/x-ihex"
    fi
    for language in de es; do
        for key in Name GenericName Comment; do
            grep -q "^$key\[$language\]=." "$entry" || fail "the menu entry has no $key[$language]"
        done
    done
}

check_removal() {
    step "apt-get remove zelmflash-cli takes the window with it"
    as_root apt-get remove -y -qq zelmflash-cli >/dev/null
    if dpkg-query -W -f='${Status}' zelmflash 2>/dev/null | grep -q "install ok installed"; then
        fail "zelmflash stayed installed without zelmflash-cli"
    fi
    package_installed=false
}

# check_version PROGRAM...: each prints the project's version.
check_version() {
    local program version
    for program in "$@"; do
        step "$program --version"
        # The window answers without a display too.
        version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$program" --version)"
        echo "$version"
        [ "$version" = "$ZELMFLASH_VERSION" ] ||
            fail "$program --version printed '$version', not $ZELMFLASH_VERSION"
    done
}

first_line_is_device() {
    [ -L "$WORK/doser" ] && head -n 1 "$WORK/sim.out" | grep -q '^/dev/pts/[0-9]*$'
}

check_upload() {
    step "zelmflash-cli upload into zelmflash-sim"
    head -c "$IMAGE_BYTES" /dev/urandom >"$WORK/image.bin"
    zelmflash-sim --link "$WORK/doser" --out "$WORK/received.bin" >"$WORK/sim.out" 2>&1 &
    local sim=$!
    pids+=("$sim")
    wait_for 10 first_line_is_device || fail "zelmflash-sim printed no device: $(cat "$WORK/sim.out")"
    echo "zelmflash-sim plays a Doser on $(head -n 1 "$WORK/sim.out")"

    timeout 120 zelmflash-cli upload "$WORK/image.bin" -p "$WORK/doser" --wake-timeout 10 ||
        fail "the upload ended with exit code $?"
    kill -INT "$sim"
    wait "$sim" || fail "zelmflash-sim ended with exit code $? after SIGINT"
    cat "$WORK/sim.out"
    [ ! -e "$WORK/doser" ] || fail "zelmflash-sim left its link behind"
    cmp -n "$IMAGE_BYTES" "$WORK/image.bin" "$WORK/received.bin" ||
        fail "the simulator received other bytes than the image's"
}

start_window() {
    zelmflash --lang en >"$WORK/window.log" 2>&1 &
    window_pid=$!
    pids+=("$window_pid")
}

stop_window() {
    kill -0 "$window_pid" 2>/dev/null || fail "the window ended by itself: $(cat "$WORK/window.log")"
    kill "$window_pid"
    wait "$window_pid" || true # ended by our SIGTERM
}

check_window_offscreen() {
    step "zelmflash under the offscreen platform"
    QT_QPA_PLATFORM=offscreen start_window
    sleep 3
    stop_window
    echo "the window started and ran for 3 s"
}

# The offscreen platform shows nothing outside the process, so the title is looked up on an X
# server of our own: the window must be mapped, carry exactly the title, and belong to our process.
check_window_title() {
    step "zelmflash under Xvfb: its title"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    pids+=($!)
    wait_for 10 test -s "$WORK/display" || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(cat "$WORK/display")"
    QT_QPA_PLATFORM=xcb start_window
    local window
    window="$(timeout 20 xdotool search --sync --onlyvisible --name "^${TITLE//./\\.}\$" | head -n 1)" ||
        fail "no visible window titled '$TITLE': $(xwininfo -root -tree)"
    [ "$(xdotool getwindowpid "$window")" = "$window_pid" ] ||
        fail "the window titled '$TITLE' is not the installed program's"
    xwininfo -id "$window" | grep -E 'Window id|Map State'
    stop_window
}

step "scripts/package.sh"
bash "$ROOT/scripts/package.sh"
cli_deb="$(ls "$ROOT"/build/zelmflash-cli_*.deb)"
window_deb="$(ls "$ROOT"/build/zelmflash_*.deb)"
check_package_file "$cli_deb"
check_package_file "$window_deb"
install_cli_package "$cli_deb"
check_version zelmflash-cli
check_dependencies "$window_deb"
check_upload
install_window_package "$cli_deb" "$window_deb"
check_version zelmflash
check_window_offscreen
check_window_title
check_removal
step "the package checks passed in ${SECONDS} s"
