#!/usr/bin/env bash
# Fails, naming each file and showing how it differs, where a C++ file is not laid out as
# .clang-format says. Checked: every C++ file added or changed since FORMAT_SINCE, the commit
# from which the code is kept in that layout, so every new file and every file touched from then
# on. Files nobody has touched since keep their layout until they are changed.
# Usage: scripts/check-format.sh [source-tree]   (the checkout by default)
set -euo pipefail
root=${1:-"$(dirname "${BASH_SOURCE[0]}")/.."}
cd "$root"
source scripts/packages.sh
require_packages clang-format git

readonly FORMAT_SINCE=e308fca
if ! git cat-file -e "$FORMAT_SINCE^{commit}" 2>/dev/null; then
    echo "The history back to $FORMAT_SINCE is needed to tell which files are checked;" >&2
    echo "this clone lacks it (a shallow clone?): clone the whole repository." >&2
    exit 1
fi

mapfile -t files < <(git diff --name-only --diff-filter=AMR "$FORMAT_SINCE" -- '*.cpp' '*.h')
failures=0
for file in "${files[@]}"; do
    if ! clang-format --dry-run -Werror "$file" >/dev/null 2>&1; then
        echo "$file: not laid out as .clang-format says; clang-format -i $file changes:" >&2
        diff -u "$file" <(clang-format "$file") | tail -n +3 | head -40 | sed 's/^/    /' >&2 || true
        failures=$((failures + 1))
    fi
done
if ((failures > 0)); then
    echo "$failures of ${#files[@]} files need clang-format." >&2
    exit 1
fi
echo "The ${#files[@]} C++ files changed since $FORMAT_SINCE are laid out as .clang-format says."
