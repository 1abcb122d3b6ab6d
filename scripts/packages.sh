#!/usr/bin/env bash
# What the other scripts share (they source this file): the Debian packages the build needs, how
# missing packages are installed, and the project's version.

# What the build and the tests need, in every build folder (scripts/setup.sh, scripts/sanitize.sh).
# The tests make their image files with binutils' objcopy, srecord's srec_cat, zip and xz.
BUILD_PACKAGES=(cmake g++ make qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev
    qt6-translations-l10n qt6-serialport-dev libudev-dev nlohmann-json3-dev libgtest-dev
    libcli11-dev libssl-dev lrzsz ser2net zsh fonts-liberation fonts-dejavu-core dpkg-dev
    binutils srecord zip xz-utils)

# require_packages PACKAGE...: installs with apt-get (as root, or through sudo) those of the
# Debian packages that are not installed yet, after refreshing the package lists.

require_packages() {
    local missing=() package
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if ((${#missing[@]} > 0)); then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
            "${missing[@]}"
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

# as_root COMMAND...: runs COMMAND as root, through sudo unless we are root already.
as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    else
        sudo "$@"
    fi
}
