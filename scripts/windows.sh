#!/usr/bin/env bash
# Builds ZelmFlash for 64-bit Windows here, with Debian's mingw-w64 and a Qt built from Debian's
# own Qt source, and packs the command line, zelmflash-cli.exe, with its DLLs, README.txt and the
# licences of all it ships, twice: as dist/zelmflash-VERSION-windows-x64.zip to unpack anywhere,
# and as the installer dist/zelmflash-VERSION-windows-x64.msi (made with wixl from msitools).
#
#   bash scripts/windows.sh            the command line alone (Qt Core)
#   bash scripts/windows.sh --window   the window too, zelmflash.exe (Qt Core, Gui and Widgets)
#
# Qt is built once into a cache folder outside the checkout ($ZELMFLASH_CACHE, by default
# ~/.cache/zelmflash) and reused while its version matches: on 2 cores Qt Core takes about 12
# minutes the first time, Qt Core, Gui and Widgets about 28; the programs about 2 more.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh
source scripts/msi.sh

readonly QT_VERSION=6.4.2
readonly CACHE=${ZELMFLASH_CACHE:-$HOME/.cache/zelmflash}
WINDOW=0
case "${1:-}" in
    --window) WINDOW=1 ;;
    "") ;;
    *) echo "usage: $0 [--window]" >&2; exit 64 ;;
esac
readonly WINDOW
readonly BUILD=${ZELMFLASH_WINDOWS_BUILD:-build-windows}
readonly DIST=dist/$WINDOWS_PACKAGE
readonly ZIP=dist/$WINDOWS_PACKAGE.zip
readonly MSI=dist/$WINDOWS_PACKAGE.msi
readonly MINGW_GCC_DLLS=/usr/lib/gcc/x86_64-w64-mingw32/12-posix
readonly MINGW_DLLS=/usr/x86_64-w64-mingw32/lib
readonly QT_TRANSLATIONS=/usr/share/qt6/translations

# msitools' msibuild adds to the installer what wixl cannot declare; icotool makes its icon.
require_packages g++-mingw-w64-x86-64-posix cmake ninja-build qt6-base-dev-tools dpkg-dev \
    libcli11-dev nlohmann-json3-dev googletest zip wixl msitools icoutils
if ((WINDOW)); then
    # The window's pictures are drawn and its translations made here, with this machine's Qt.
    require_packages g++ qt6-base-dev qt6-svg-dev qt6-l10n-tools qt6-tools-dev \
        qt6-translations-l10n
fi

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

# Debian's own moc and rcc run on this machine (QT_HOST_PATH). The licence notice quotes these
# options, so that whoever wants to can build Qt's DLLs again and put theirs in their place.
#
# For the command line, Qt Core alone: the engine needs its strings, text codecs and event loop.
readonly QT_CORE_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
    -DFEATURE_gui=OFF -DFEATURE_widgets=OFF -DFEATURE_network=OFF -DFEATURE_sql=OFF
    -DFEATURE_xml=OFF -DFEATURE_dbus=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_icu=OFF
)
# For the window, Gui and Widgets besides, with the Windows platform plug-in and styles, and as
# little else as the window allows. Debian's source drops wintab, hence no tablet events; Gui
# builds the DirectWrite font database only with direct2d, directwrite and directwrite3 all on
# while the platform plug-in wants it with directwrite3 alone, hence all three off (the GDI font
# database serves); -DFEATURE_opengl=OFF alone would leave Windows' dynamic OpenGL on, which
# INPUT_opengl=no (configure's -no-opengl) turns off. Qt's own copies of HarfBuzz, libpng, zlib,
# PCRE2, md4c and double-conversion are built in.
readonly QT_WINDOW_OPTIONS=(
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
    -DFEATURE_gui=ON -DFEATURE_widgets=ON -DFEATURE_network=OFF -DFEATURE_dbus=OFF
    -DFEATURE_sql=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_concurrent=OFF
    -DFEATURE_printsupport=OFF -DFEATURE_icu=OFF -DINPUT_opengl=no -DFEATURE_opengl=OFF
    -DFEATURE_vulkan=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_tabletevent=OFF
    -DFEATURE_direct2d=OFF -DFEATURE_directwrite=OFF -DFEATURE_directwrite3=OFF
    -DFEATURE_freetype=OFF -DFEATURE_harfbuzz=ON -DFEATURE_system_harfbuzz=OFF -DFEATURE_png=ON
    -DFEATURE_system_png=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF
    -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_textmarkdownreader=OFF
    -DFEATURE_zstd=OFF -DFEATURE_androiddeployqt=OFF
)
if ((WINDOW)); then
    QT_PARTS=widgets
    QT_CONFIGURE_OPTIONS=("${QT_WINDOW_OPTIONS[@]}")
    QT_LIBRARIES="Qt6Core.dll, Qt6Gui.dll, Qt6Widgets.dll and the plug-ins in platforms\\ and
styles\\ are Qt Core, Gui and Widgets $QT_VERSION"
else
    QT_PARTS=core
    QT_CONFIGURE_OPTIONS=("${QT_CORE_OPTIONS[@]}")
    QT_LIBRARIES="Qt6Core.dll is Qt Core $QT_VERSION"
fi
readonly QT_PARTS QT_CONFIGURE_OPTIONS QT_LIBRARIES
if ((WINDOW)); then
    readonly PROGRAMS="zelmflash.exe and zelmflash-cli.exe"
else
    readonly PROGRAMS="zelmflash-cli.exe"
fi
readonly QT=$CACHE/qt-$QT_VERSION-mingw64-$QT_PARTS

# A changed option needs a fresh build folder: CMake keeps the values it found the first time.
build_qt() {
    if [ -f "$QT/.zelmflash-qt-$QT_VERSION" ]; then
        return
    fi
    say "Qt $QT_VERSION ($QT_PARTS) for Windows, into $QT"
    local source work=$CACHE/build-qt-$QT_PARTS
    source=$(fetch_qt_source)
    rm -rf "$work" "$QT"
    cmake -S "$source" -B "$work" -G Ninja -Wno-dev \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DCMAKE_INSTALL_PREFIX="$QT" "${QT_CONFIGURE_OPTIONS[@]}" \
        >"$CACHE/qt-$QT_PARTS-configure.log"
    cmake --build "$work" --parallel "$(nproc)" >"$CACHE/qt-$QT_PARTS-build.log"
    cmake --install "$work" >/dev/null
    rm -rf "$work"
    touch "$QT/.zelmflash-qt-$QT_VERSION"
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
    # A folder built against the other Qt starts afresh: CMake keeps where it found Qt's parts.
    if [ -f "$BUILD/CMakeCache.txt" ] &&
        ! grep -q "^Qt6_DIR:[A-Z]*=$QT/lib/cmake/Qt6$" "$BUILD/CMakeCache.txt"; then
        rm -rf "$BUILD"
    fi
    cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/mingw-w64-x86_64.cmake" \
        -DQt6_DIR="$QT/lib/cmake/Qt6" -DCMAKE_FIND_ROOT_PATH="$QT;/usr/x86_64-w64-mingw32" \
        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
        -DZELMFLASH_WINDOW=$( ((WINDOW)) && echo ON || echo OFF) \
        -DZELMFLASH_WINDOWS_HEADERS="$(header_only_libraries)" >/dev/null
    cmake --build "$BUILD" --parallel "$(nproc)"
}

# Copies into folder the DLLs that the programs there import, and those they import in turn,
# from Qt and mingw-w64; the system's own DLLs are left to Windows.
copy_needed_dlls() {
    local folder=$1 copied=1 dll
    while ((copied)); do
        copied=0
        for dll in $(x86_64-w64-mingw32-objdump -p "$folder"/*.exe "$folder"/*.dll \
            "$folder"/*/*.dll 2>/dev/null |
            sed -n 's/^\s*DLL Name: //p' | sort -u); do
            [ -e "$folder/$dll" ] && continue
            for candidate in "$QT/bin/$dll" "$MINGW_GCC_DLLS/$dll" "$MINGW_DLLS/$dll"; do
                if [ -e "$candidate" ]; then
                    cp "$candidate" "$folder/"
                    copied=1
                    break
                fi
            done
        done
    done
}

# Windows' own text files end their lines in CR LF.
windows_text() {
    sed 's/$/\r/'
}

# The Debian package that holds file, and its version.
package_of() {
    dpkg-query -S "$1" | cut -d: -f1
}
version_of() {
    dpkg-query -W -f='${Version}' "$1"
}

# What Qt.txt says of translations\, which come from another Debian package than Qt's DLLs.
qt_translations_notice() {
    local package
    package=$(package_of "$QT_TRANSLATIONS/qtbase_de.qm")
    echo
    echo "The files in translations\\ are Qt's own translations, from Debian's package $package"
    echo "$(version_of "$package"), under the GNU General Public License version 3 (GPL-3.0.txt)"
    echo "with The Qt Company GPL Exception 1.0, as the package's copyright file states:"
    echo
    cat "/usr/share/doc/$package/copyright"
}

# The licence texts of everything in the folder, as Debian states them for the sources the
# DLLs were built from, each headed by what it covers; ZelmFlash's own notice is the checkout's.
write_licences() {
    local folder=$1/licences qt_source qt_debian runtime pthreads
    mkdir -p "$folder"
    qt_source=$(fetch_qt_source)
    qt_debian=$(dpkg-parsechangelog -l "$qt_source/debian/changelog" -S Version)
    runtime=$(package_of "$MINGW_GCC_DLLS/libstdc++-6.dll")
    pthreads=$(package_of "$MINGW_DLLS/libwinpthread-1.dll")

    with_version <packaging/windows/licences/ZelmFlash.txt | windows_text >"$folder/ZelmFlash.txt"
    {
        echo "$PROGRAMS contain CLI11 $(version_of libcli11-dev | cut -d- -f1), the command-line"
        echo "parser, compiled into them. Its licence, as Debian's libcli11-dev states it:"
        echo
        cat /usr/share/doc/libcli11-dev/copyright
    } | windows_text >"$folder/CLI11.txt"
    {
        echo "zelmflash-cli.exe contains JSON for Modern C++ (nlohmann/json)"
        echo "$(version_of nlohmann-json3-dev | cut -d- -f1), compiled into it. Its licence, as Debian's"
        echo "nlohmann-json3-dev states it:"
        echo
        cat /usr/share/doc/nlohmann-json3-dev/copyright
    } | windows_text >"$folder/nlohmann-json.txt"
    {
        echo "$QT_LIBRARIES, (c) The Qt Company Ltd. and other contributors,"
        echo "used under the GNU Lesser General Public License version 3 (LGPL-3.0, in LGPL-3.0.txt,"
        echo "which builds on GPL-3.0.txt)."
        echo
        echo "Built from Debian's source package qt6-base, version $qt_debian"
        echo "(apt-get source qt6-base=$qt_debian; also at https://snapshot.debian.org/package/qt6-base/$qt_debian/),"
        echo "with the mingw-w64 cross-compiler $(version_of g++-mingw-w64-x86-64-posix) of Debian,"
        echo "configured with CMake for 64-bit Windows as:"
        echo
        echo "    cmake -S $(basename "$qt_source") -B build -G Ninja"
        echo "        -DCMAKE_TOOLCHAIN_FILE=mingw-w64-x86_64.cmake"
        echo "        -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake"
        printf '        %s\n' "${QT_CONFIGURE_OPTIONS[@]}"
        echo
        echo "(scripts/windows.sh of ZelmFlash's source does this), with this mingw-w64-x86_64.cmake:"
        echo
        sed 's/^/    /' cmake/mingw-w64-x86_64.cmake
        echo
        echo "You may build Qt so, changed as you like, and put your DLLs in place of these; the"
        echo "programs load them from their own folder."
        echo
        echo "The copyright and licences of qt6-base's files, as Debian's source package states them:"
        echo
        cat "$qt_source/debian/copyright"
        if ((WINDOW)); then
            qt_translations_notice
        fi
    } | windows_text >"$folder/Qt.txt"
    windows_text </usr/share/common-licenses/LGPL-3 >"$folder/LGPL-3.0.txt"
    windows_text </usr/share/common-licenses/GPL-3 >"$folder/GPL-3.0.txt"
    {
        echo "libstdc++-6.dll and libgcc_s_seh-1.dll are the runtime libraries of GCC, from Debian's"
        echo "package $runtime $(version_of "$runtime"). They are under the GNU General Public"
        echo "License version 3 (GPL-3.0.txt) with the GCC Runtime Library Exception 3.1, both below"
        echo "as Debian states them."
        echo
        cat "/usr/share/doc/$runtime/copyright"
    } | windows_text >"$folder/GCC-runtime.txt"
    {
        echo "libwinpthread-1.dll is winpthreads of the mingw-w64 project, from Debian's package"
        echo "$pthreads $(version_of "$pthreads"). Its files are those under"
        echo "mingw-w64-libraries/winpthreads/ below: the expat (MIT) licence, pthread.h's BSD-3-clause"
        echo "licence; mingw-w64 as a whole is under the ZPL-2.1."
        echo
        cat "/usr/share/doc/$pthreads/copyright"
    } | windows_text >"$folder/winpthreads.txt"
}

pack_msi() {
    say "packing $MSI"
    rm -f "$BUILD/zelmflash-files.wxs"
    make_msi "$WINDOWS_MSI_VERSION" "$DIST" $( ((WINDOW)) && echo yes || echo no) "$BUILD" "$MSI"
    echo "$MSI: $(du -k "$MSI" | cut -f1) KiB"
}

# The SHA-256 of every file below folder, in SHA256SUMS there, as sha256sum prints them (and
# sha256sum -c checks them); what is unsigned can at least be compared with what was published.
write_sums() {
    local folder=$1
    shift
    (cd "$folder" && rm -f SHA256SUMS && sha256sum "$@" >SHA256SUMS.new && mv SHA256SUMS.new SHA256SUMS)
}

# The window, and the plug-ins of Qt it needs where Qt looks for them: beside the program, in a
# folder per kind (the Windows platform, the Windows styles).
copy_window() {
    local folder=$1 plugin
    cp "$BUILD/app/zelmflash.exe" "$folder/"
    for plugin in platforms/qwindows.dll styles/qwindowsvistastyle.dll; do
        mkdir -p "$folder/$(dirname "$plugin")"
        cp "$QT/plugins/$plugin" "$folder/$plugin"
    done
    # Qt's own texts (standard buttons, the file dialog) in the languages the window speaks, as
    # Debian ships them for this Qt; qt.conf makes the program's folder Qt's, so that Qt finds
    # them in translations\ and the plug-ins beside the program.
    mkdir -p "$folder/translations"
    for language in $(window_languages); do
        cp "$QT_TRANSLATIONS/qtbase_$language.qm" "$folder/translations/"
    done
    printf '[Paths]\nPrefix=.\nPlugins=.\nTranslations=translations\n' | windows_text >"$folder/qt.conf"
}

# The languages of the window's translations (app/translations/zelmflash_LANGUAGE.ts).
window_languages() {
    local file
    for file in app/translations/zelmflash_*.ts; do
        file=${file##*_}
        echo "${file%.ts}"
    done
}

# README.txt keeps the lines between "#if window" and "#endif" when the window is built, those
# between "#if no window" and "#endif" when it is not; the marking lines go. A marking line in
# any other form (misspelt, with words after it, an #if left open or an #endif without one)
# stops the build, rather than leaving it in the text or swallowing the text after it.
readme_for_this_build() {
    local kept=window dropped="no window" readme
    if ((!WINDOW)); then
        kept="no window" dropped=window
    fi
    readme=$(cat)
    if ! awk '/#(if|else|elif|endif)/ {
                  if ($0 == "#if window" || $0 == "#if no window") { if (open) bad = 1; open = 1 }
                  else if ($0 == "#endif") { if (!open) bad = 1; open = 0 }
                  else bad = 1
                  if (bad) { print "README.txt:" NR ": " $0; exit 1 } }
              END { if (open && !bad) { print "README.txt: an #if is not closed"; exit 1 } }' \
        <<<"$readme" >&2; then
        echo "README.txt's conditional lines are \"#if window\", \"#if no window\" and" \
            "\"#endif\", each a line of its own" >&2
        exit 1
    fi
    sed "/^#if $dropped\$/,/^#endif\$/d; /^#if $kept\$/d; /^#endif\$/d" <<<"$readme"
}

pack() {
    say "packing $ZIP"
    rm -rf "$DIST" "$ZIP"
    mkdir -p "$DIST"
    cp "$BUILD/cli/zelmflash-cli.exe" "$DIST/"
    if ((WINDOW)); then
        copy_window "$DIST"
    fi
    copy_needed_dlls "$DIST"
    x86_64-w64-mingw32-strip "$DIST"/*.exe "$DIST"/*.dll "$DIST"/*/*.dll 2>/dev/null || true
    readme_for_this_build <packaging/windows/README.txt | with_version | windows_text >"$DIST/README.txt"
    windows_text <packaging/completion/zelmflash-cli.ps1 >"$DIST/zelmflash-cli-completion.ps1"
    write_licences "$DIST"
    write_sums "$DIST" $(cd "$DIST" && find . -type f ! -name SHA256SUMS | sed 's|^\./||' | sort)
    (cd dist && zip -qr "$(basename "$ZIP")" "$(basename "$DIST")")
    echo "$ZIP: $(du -k "$ZIP" | cut -f1) KiB"
}

build_qt
build_program
pack
pack_msi
write_sums dist "$(basename "$ZIP")" "$(basename "$MSI")"
say "done"
