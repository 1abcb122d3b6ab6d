#!/usr/bin/env bash
# What the other scripts share (they source this file): the Debian packages the build needs, how
# missing packages are installed, the project's version, and how the checks wait for and end the
# processes they start.

# What building and running the three programs needs (scripts/run.sh), and what the tests add
# (scripts/test.sh, scripts/sanitize.sh): the test framework, Debian's XMODEM receiver, the real
# ser2net, the shells whose completion the tests check, and what the tests make their image files
# with (binutils' objcopy, srecord's srec_cat, zip and xz).
RUN_PACKAGES=(cmake g++ make qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev
    qt6-translations-l10n qt6-serialport-dev libudev-dev nlohmann-json3-dev libcli11-dev
    fonts-liberation fonts-dejavu-core dpkg-dev)
TEST_PACKAGES=(libgtest-dev lrzsz ser2net zsh fish binutils srecord zip xz-utils)
BUILD_PACKAGES=("${RUN_PACKAGES[@]}" "${TEST_PACKAGES[@]}")

# Packages whose installation enables and starts a service of their own (ser2net serves its
# sample configuration on localhost:2000 from every boot). The tests start the ser2net they need
# themselves, so the service is kept disabled and stopped.
readonly SERVICE_PACKAGES=(ser2net)

# require_packages PACKAGE...: installs with apt-get (as root, or through sudo) those of the
# Debian packages that are not installed yet, after refreshing the package lists, and leaves no
# service of theirs enabled or running. It never removes a package to make room (--no-remove:
# apt-get stops instead). Without root and without sudo it names the packages and how to install
# them, and exits.
require_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    ((${#missing[@]} > 0)) || return 0
    if [ "$(id -u)" -ne 0 ] && ! command -v sudo >/dev/null; then
        echo "These Debian packages are missing: ${missing[*]}" >&2
        echo "Install them as root, then run this again:" >&2
        echo "    su -c 'apt-get install ${missing[*]}'" >&2
        exit 1
    fi
    echo "Installing: ${missing[*]}"
    as_root apt-get update -qq
    without_service_starts as_root env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y -qq --no-install-recommends --no-remove "${missing[@]}"
    for package in "${missing[@]}"; do
        if [[ " ${SERVICE_PACKAGES[*]} " == *" $package "* ]]; then
            keep_service_off "$package"
        fi
    done
}

# without_service_starts COMMAND...: runs COMMAND with Debian's policy layer forbidding services
# to start (invoke-rc.d and deb-systemd-invoke ask /usr/sbin/policy-rc.d), unless the machine has
# a policy of its own, which is then left as it is.
without_service_starts() {
    local policy=/usr/sbin/policy-rc.d status=0
    if [ -e "$policy" ]; then
        "$@" || status=$?
        return $status
    fi
    printf '#!/bin/sh\n# Put here by ZelmFlash while it installs packages.\nexit 101\n' |
        as_root tee "$policy" >/dev/null
    as_root chmod 755 "$policy"
    "$@" || status=$?
    as_root rm -f "$policy"
    return $status
}

# keep_service_off NAME: the service NAME, which its package's installation enabled, disabled
# again and stopped, under systemd and under System V init alike; upgrades keep it disabled.
keep_service_off() {
    if [ -d /run/systemd/system ]; then
        as_root systemctl disable --now "$1.service" >/dev/null 2>&1 || true
    else
        as_root deb-systemd-helper disable "$1.service" >/dev/null 2>&1 || true
        if [ -x "/etc/init.d/$1" ]; then
            as_root invoke-rc.d "$1" stop >/dev/null 2>&1 || true
        fi
    fi
    if [ -x "/etc/init.d/$1" ]; then
        as_root update-rc.d "$1" disable >/dev/null 2>&1 || true
    fi
}

# The project's version, written in one place: the project() call of the top CMakeLists.txt.
ZELMFLASH_VERSION=$(sed -n 's/^project(ZelmFlash VERSION \([0-9.]*\) .*/\1/p' \
    "$(dirname "${BASH_SOURCE[0]}")/../CMakeLists.txt")
# What scripts/windows.sh packs is named for it: dist/$WINDOWS_PACKAGE/, .zip and .msi. The
# installer's version has three parts.
WINDOWS_PACKAGE=zelmflash-$ZELMFLASH_VERSION-windows-x64
WINDOWS_MSI_VERSION=$ZELMFLASH_VERSION
while [[ $WINDOWS_MSI_VERSION != *.*.* ]]; do
    WINDOWS_MSI_VERSION+=.0
done

# with_version: stdin to stdout with each @VERSION@ replaced by the project's version.
with_version() {
    sed "s/@VERSION@/$ZELMFLASH_VERSION/g"
}

# as_root COMMAND...: runs COMMAND as root, through sudo unless we are root already; without
# either it says so and exits.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "This needs root: run as root, or install sudo: $*" >&2
        exit 1
    fi
}

# end_processes PID...: ends the processes a script started, by their PIDs, and waits for each.
end_processes() {
    local pid
    for pid in "$@"; do
        if kill "$pid" 2>/dev/null; then
            wait "$pid" 2>/dev/null || true
        fi
    done
}

# wait_for SECONDS COMMAND...: polls COMMAND every 0.1 s until it succeeds; fails after SECONDS.
wait_for() {
    local tenths=$(($1 * 10))
    shift
    until "$@"; do
        ((--tenths > 0)) || return 1
        sleep 0.1
    done
}
