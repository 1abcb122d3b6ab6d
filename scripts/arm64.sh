#!/usr/bin/env bash
# Cross-builds the three programs for 64-bit ARM Linux (arm64, aarch64: a Raspberry Pi 3, 4 or 5
# running a 64-bit system) here, with Debian's cross compiler and Debian's own arm64 libraries,
# and makes the arm64 Debian packages:
#
#   build-arm64/zelmflash-cli_VERSION_arm64.deb   the command line and the simulator
#   build-arm64/zelmflash_VERSION_arm64.deb       the window
#
# The arm64 libraries and headers (Qt, udev, the C and C++ libraries) come from the
# machine's own Debian archive, resolved by apt-get for arm64 in a state folder of its own and
# unpacked into a root folder under the cache ($ZELMFLASH_CACHE, by default ~/.cache/zelmflash,
# in arm64/): the machine's dpkg and its installed packages stay as they are, no architecture is
# added to them. Qt's tools (moc, rcc, lrelease) are the build machine's. What the build machine
# misses (crossbuild-essential-arm64, Qt's tools) is installed with apt-get first.
# Prints the packages' paths on its last two lines; scripts/check-arm64.sh runs what it built.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
source scripts/packages.sh

readonly CACHE=${ZELMFLASH_CACHE:-$HOME/.cache/zelmflash}/arm64
readonly BUILD=${ZELMFLASH_ARM64_BUILD:-build-arm64}
readonly ROOT_FOLDER=$CACHE/root
readonly APT_FOLDER=$CACHE/apt
readonly CONTENTS=$CACHE/contents # each package's file list and shlibs, for the dependencies

# The arm64 packages the root holds: what the build compiles and links against, and what the
# programs need to run under emulation (Qt's platform plugins, fonts, Qt's translations).
readonly ROOT_PACKAGES=(libc6-dev libstdc++-12-dev qt6-base-dev qt6-svg-dev qt6-serialport-dev
    libudev-dev nlohmann-json3-dev libcli11-dev qt6-qpa-plugins qt6-translations-l10n
    fonts-dejavu-core fonts-liberation)

require_packages crossbuild-essential-arm64 cmake make qt6-base-dev qt6-base-dev-tools \
    qt6-tools-dev qt6-l10n-tools dpkg-dev file gzip

started=$SECONDS
say() {
    echo "== $1 (at $((SECONDS - started)) s)"
}

# apt-get for arm64 alone, on the machine's package sources, with a state, cache and (empty)
# list of installed packages of its own: it resolves and downloads, it installs nothing.
arm64_apt() {
    apt-get -q -o Dir::State="$APT_FOLDER/state" -o Dir::State::status="$APT_FOLDER/status" \
        -o Dir::Cache="$APT_FOLDER/cache" -o APT::Architecture=arm64 \
        -o APT::Architectures::=arm64 -o APT::Sandbox::User="$(id -un)" "$@"
}

# The packages and versions the root is to hold, one "NAME VERSION" a line, sorted.
resolve_root_packages() {
    arm64_apt install -s --no-install-recommends "${ROOT_PACKAGES[@]}" |
        sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*/\1 \2/p' | sort
}

# Absolute links inside the root lead into the root; /lib, /bin and /sbin are merged into /usr
# as on an installed Debian 12, so that links through either reach the same file.
settle_root() {
    local folder link
    for folder in lib bin sbin; do
        if [ -d "$ROOT_FOLDER/$folder" ] && [ ! -L "$ROOT_FOLDER/$folder" ]; then
            mkdir -p "$ROOT_FOLDER/usr/$folder"
            cp -a "$ROOT_FOLDER/$folder/." "$ROOT_FOLDER/usr/$folder/"
            rm -rf "${ROOT_FOLDER:?}/$folder"
        fi
        [ -e "$ROOT_FOLDER/$folder" ] || ln -s "usr/$folder" "$ROOT_FOLDER/$folder"
    done
    find "$ROOT_FOLDER" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
        ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" \
            "$ROOT_FOLDER$(readlink "$link")")" "$link"
    done
}

# Downloads the packages and unpacks them into the root, unless the root holds these very
# versions already.
make_root() {
    mkdir -p "$APT_FOLDER/state/lists/partial" "$APT_FOLDER/cache/archives/partial"
    touch "$APT_FOLDER/status"
    say "the arm64 package lists"
    arm64_apt update -qq
    local wanted
    wanted="$(resolve_root_packages)"
    [ -n "$wanted" ] || { echo "apt-get found none of the arm64 packages" >&2; exit 1; }
    if [ -f "$CACHE/root.packages" ] && [ "$(cat "$CACHE/root.packages")" = "$wanted" ] &&
        [ -d "$ROOT_FOLDER" ]; then
        say "the arm64 root is up to date: $(wc -l <<<"$wanted") packages"
        return
    fi
    say "downloading $(wc -l <<<"$wanted") arm64 packages"
    arm64_apt install -qq -y --download-only --no-install-recommends "${ROOT_PACKAGES[@]}" >/dev/null
    say "unpacking them into $ROOT_FOLDER"
    rm -rf "$ROOT_FOLDER" "$CONTENTS" "$CACHE/root.packages"
    mkdir -p "$ROOT_FOLDER" "$CONTENTS"
    local name version deb
    while read -r name version; do
        deb=$(ls "$APT_FOLDER/cache/archives/${name}_${version//:/%3a}_"{arm64,all}.deb 2>/dev/null |
            head -n 1) || true
        [ -n "$deb" ] || { echo "apt-get did not download $name $version" >&2; exit 1; }
        dpkg-deb -x "$deb" "$ROOT_FOLDER"
        dpkg-deb -c "$deb" | awk '{print $6}' | sed 's|^\./|/|' >"$CONTENTS/$name.list"
        dpkg-deb --info "$deb" shlibs >"$CONTENTS/$name.shlibs" 2>/dev/null || true
    done <<<"$wanted"
    settle_root
    echo "$wanted" >"$CACHE/root.packages"
}

# dependencies_of BINARY...: the arm64 packages the binaries need, as a Depends field, each with
# the least version its shlibs file asks for (what dpkg-shlibdeps does on a native build, where
# dpkg knows the libraries).
dependencies_of() {
    local soname name version owner line
    for soname in $(aarch64-linux-gnu-readelf -d "$@" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' |
        sort -u); do
        owner=$(grep -lxF -e "/usr/lib/aarch64-linux-gnu/$soname" -e "/lib/aarch64-linux-gnu/$soname" \
            -e "/usr/lib/$soname" -e "/lib/$soname" "$CONTENTS"/*.list | head -n 1) || true
        [ -n "$owner" ] || { echo "no arm64 package holds $soname" >&2; exit 1; }
        owner=$(basename "$owner" .list)
        if [[ $soname =~ ^(.*)\.so\.(.*)$ ]]; then
            name=${BASH_REMATCH[1]} version=${BASH_REMATCH[2]}
        else
            name=${soname%.so} version=
        fi
        line=$(grep -v '^udeb:' "$CONTENTS/$owner.shlibs" |
            awk -v n="$name" -v v="$version" '$1 == n && $2 == v { $1 = ""; $2 = ""; print }' |
            sed 's/^ *//' | head -n 1)
        if [ -z "$line" ]; then
            # No shlibs file (the compiler's libraries carry symbols files alone): the version
            # the root holds, which is what the programs were linked against.
            version=$(awk -v p="$owner" '$1 == p { print $2 }' "$CACHE/root.packages")
            version=${version%-*}
            line="$owner (>= ${version#*:})"
        fi
        echo "$line"
    done | sort -u | paste -sd, | sed 's/,/, /g'
}

configure() {
    # The flags a Debian package build for arm64 uses, every hardening feature on.
    local flags
    flags="$(DEB_HOST_ARCH=arm64 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CPPFLAGS)"
    flags+=" $(DEB_HOST_ARCH=arm64 DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)"
    cmake -S . -B "$BUILD" -DCMAKE_TOOLCHAIN_FILE="$PWD/cmake/aarch64-linux-gnu.cmake" \
        -DZELMFLASH_ARM64_ROOT="$ROOT_FOLDER" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DBUILD_TESTING=OFF -DZELMFLASH_BENCH=OFF -DCMAKE_CXX_FLAGS="$flags" \
        -DCMAKE_EXE_LINKER_FLAGS="$(DEB_HOST_ARCH=arm64 DEB_BUILD_MAINT_OPTIONS=hardening=+all \
            dpkg-buildflags --get LDFLAGS)" "$@" >/dev/null
}

make_root
say "configuring $BUILD"
configure
say "building the three programs for arm64"
cmake --build "$BUILD" -j"$(nproc)" --target zelmflash zelmflash-cli zelmflash-sim \
    zelmflash_compressed_docs
say "the packages' dependencies, from the arm64 libraries the programs link"
cli_depends=$(dependencies_of "$BUILD/cli/zelmflash-cli" "$BUILD/sim/zelmflash-sim")
window_depends=$(dependencies_of "$BUILD/app/zelmflash")
echo "zelmflash-cli: $cli_depends"
echo "zelmflash: $window_depends"
configure -DZELMFLASH_CLI_DEPENDS="$cli_depends" -DZELMFLASH_WINDOW_DEPENDS="$window_depends"
say "the arm64 packages"
rm -f "$BUILD"/zelmflash*_arm64.deb
(cd "$BUILD" && cpack >/dev/null)
say "done"
ls "$BUILD"/zelmflash-cli_*_arm64.deb "$BUILD"/zelmflash_*_arm64.deb
