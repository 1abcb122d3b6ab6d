#!/usr/bin/env bash
# Builds ZelmFlash for 64-bit Windows here, with Debian's mingw-w64 and a Qt built from Debian's
# own Qt source, and packs dist/zelmflash-2.0-windows-x64.zip.
#
#   scripts/windows.sh            the command line, zelmflash-cli.exe
#
# Qt is built once into a cache folder outside the checkout ($ZELMFLASH_CACHE, by default
# ~/.cache/zelmflash) and reused while its version matches: Qt Core takes about 12 minutes on
# 2 cores the first time, the program about 2 more.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

readonly QT_VERSION=6.4.2
readonly CACHE=${ZELMFLASH_CACHE:-$HOME/.cache/zelmflash}
readonly QT_CORE=$CACHE/qt-$QT_VERSION-mingw64-core
readonly BUILD=${ZELMFLASH_WINDOWS_BUILD:-build-windows}
readonly DIST=dist/zelmflash-2.0-windows-x64
readonly ZIP=dist/zelmflash-2.0-windows-x64.zip
readonly MINGW_GCC_DLLS=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
readonly MINGW_DLLS=/usr/x86_64-w64-mingw32/lib

require_packages g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev-tools dpkg-dev \
    libcli11-dev nlohmann-json3-dev googletest zip

started=$SECONDS
say() {
    echo "== $1 (at $((SECONDS - started)) s)"
}

# apt-get source needs the source lists of the archive the machine already uses.
enable_source_packages() {
    if apt-get source --print-uris qt6-base >/dev/null 2>&1; then
        return
    fi
    local list=/etc/apt/sources.list.d/zelmflash-deb-src.sources
    sed -n '/^Types:/,$p' /etc/apt/sources.list.d/debian.sources |
        sed 's/^Types: .*/Types: deb-src/' | as_root tee "$list" >/dev/null
    as_root apt-get update -qq
}

# Debian's Qt source, with Debian's patches, unpacked under the cache; the version this script
# was made for, or it stops.
fetch_qt_source() {
    local sources=$CACHE/src folder
    mkdir -p "$sources"
    folder=$(find "$sources" -maxdepth 1 -type d -name "qt6-base-$QT_VERSION*" | head -1)
    if [ -z "$folder" ]; then
        enable_source_packages
        (cd "$sources" && apt-get source -qq qt6-base >&2)
        folder=$(find "$sources" -maxdepth 1 -type d -name "qt6-base-$QT_VERSION*" | head -1)
    fi
    if [ -z "$folder" ]; then
        echo "Debian's qt6-base source is not Qt $QT_VERSION; update QT_VERSION in $0" >&2
        exit 1
    fi
    echo "$folder"
}

# Qt Core alone: the engine and the command line need its strings, text codecs and event loop.
# Debian's own moc and rcc run on this machine (QT_HOST_PATH).
build_qt_core() {
    if [ -f "$QT_CORE/.zelmflash-qt-$QT_VERSION" ]; then
        return
    fi
    say "Qt $QT_VERSION Core for Windows, into $QT_CORE"
    local source work=$CACHE/build-qt-core
    source=$(fetch_qt_source)
    rm -rf "$work" "$QT_CORE"
    cmake -S "$source" -B "$work" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$QT_CORE" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
        -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
        -DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF \
        -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF \
        -DFEATURE_printsupport=OFF -DFEATURE_icu=OFF >"$CACHE/qt-core-configure.log"
    cmake --build "$work" --parallel "$(nproc)" >"$CACHE/qt-core-build.log"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$QT_CORE/.zelmflash-qt-$QT_VERSION"
}

# The header-only libraries the command line uses, seen through a folder of their own so that
# no other host header reaches the cross-compiler.
header_only_libraries() {
    local headers=$CACHE/windows-headers
    mkdir -p "$headers"
    ln -sfn /usr/include/CLI "$headers/CLI"
    ln -sfn /usr/include/nlohmann "$headers/nlohmann"
    echo "$headers"
}

build_program() {
    say "the Windows programs, in $BUILD"
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DQt6_DIR="$QT_CORE/lib/cmake/Qt6" -DCMAKE_FIND_ROOT_PATH="$QT_CORE;/usr/x86_64-w64-mingw32" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DZELMFLASH_WINDOWS_HEADERS="$(header_only_libraries)" >/dev/null
    cmake --build "$BUILD" --parallel "$(nproc)"
}

# Copies into folder the DLLs that the programs there import, and those they import in turn,
# from Qt and mingw-w64; the system's own DLLs are left to Windows.
copy_needed_dlls() {
    local folder=$1 copied=1 dll
    while ((copied)); do
        copied=0
        for dll in $(x86_64-w64-mingw32-objdump -p "$folder"/*.exe "$folder"/*.dll 2>/dev/null |
            sed -n 's/^\s*DLL Name: //p' | sort -u); do
            [ -e "$folder/$dll" ] && continue
            for candidate in "$QT_CORE/bin/$dll" "$MINGW_GCC_DLLS/$dll" "$MINGW_DLLS/$dll"; do
                if [ -e "$candidate" ]; then
                    cp "$candidate" "$folder/"
                    copied=1
                    break
                fi
            done
        done
    done
}

pack() {
    say "packing $ZIP"
    rm -rf "$DIST" "$ZIP"
    mkdir -p "$DIST"
    cp "$BUILD/cli/zelmflash-cli.exe" "$DIST/"
    copy_needed_dlls "$DIST"
    x86_64-w64-mingw32-strip "$DIST"/*.exe "$DIST"/*.dll
    sed 's/$/\r/' packaging/windows/README.txt >"$DIST/README.txt"
    (cd dist && zip -qr "$(basename "$ZIP")" "$(basename "$DIST")")
    echo "$ZIP: $(du -k "$ZIP" | cut -f1) KiB"
}

build_qt_core
build_program
pack
say "done"
