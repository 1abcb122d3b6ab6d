#!/usr/bin/env bash
# Renders the PNG sizes of the application icon from its SVG (rsvg-convert, Debian's
# librsvg2-bin). The PNGs are kept in the repository so that a build needs no image tool; run this
# after changing the SVG and commit what it writes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/hicolor"
for size in 16 24 32 48 64 128 256; do
    mkdir -p "${size}x${size}/apps"
    rsvg-convert --width "$size" --height "$size" scalable/apps/zelmflash.svg \
        --output "${size}x${size}/apps/zelmflash.png"
done
