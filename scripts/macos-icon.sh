#!/usr/bin/env bash
# Makes the macOS application icon, packaging/macos/zelmflash.icns, from the application's SVG
# icon: rsvg-convert (Debian's librsvg2-bin) renders each size an icns holds, png2icns (Debian's
# icnsutils) packs them. The .icns is kept in the repository, so that neither the Linux build nor
# a Mac needs these tools; run this after changing the SVG and commit what it writes. It then
# lists what the file holds, read back with icns2png.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

for tool in rsvg-convert png2icns icns2png; do
    if ! command -v "$tool" >/dev/null; then
        echo "macos-icon.sh: $tool is missing; install librsvg2-bin and icnsutils" >&2
        exit 1
    fi
done

svg=packaging/icons/hicolor/scalable/apps/zelmflash.svg
icns=packaging/macos/zelmflash.icns
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

pngs=()
for size in 16 32 48 128 256 512 1024; do
    rsvg-convert --width "$size" --height "$size" "$svg" --output "$work/$size.png"
    pngs+=("$work/$size.png")
done
png2icns "$icns" "${pngs[@]}" >/dev/null
icns2png --list "$icns"
