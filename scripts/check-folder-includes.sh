#!/usr/bin/env bash
# Fails when the includes between the source folders form a circle: each folder may include only
# from folders below it (net/ from serial/, ports/ from both, ...), never back up. Prints what
# each folder includes from, so a new arrow shows in CI's log.
# Usage: scripts/check-folder-includes.sh [source-tree]   (the checkout by default)
set -euo pipefail
root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
cd "$root"

# The folders of the programs and their libraries; tests, benchmarks and fuzzers use them all.
readonly FOLDERS=(system text serial waits net ports settings firmware calibration hints app cli sim)

arrows=$(for folder in "${FOLDERS[@]}"; do
    grep -rhoE '^#include "[a-z]+/' "$folder" --include='*.cpp' --include='*.h' |
        sed 's/^#include "//; s/\/$//' | sort -u | grep -vx "$folder" |
        sed "s/^/$folder /" || true
done)

for folder in "${FOLDERS[@]}"; do
    echo "$folder: $(awk -v f="$folder" '$1 == f { printf "%s ", $2 }' <<<"$arrows")"
done
# tsort orders the folders so that every arrow points one way, and says where it cannot.
if ! circles=$(tsort <<<"$arrows" 2>&1 >/dev/null); then
    echo "The folders' includes form a circle:" >&2
    sed 's/^tsort: /    /' <<<"$circles" >&2
    exit 1
fi
echo "No circle among the folders' includes."
