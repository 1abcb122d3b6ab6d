#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into ./build-fuzz and runs each of them, starting from
# the seed corpora in fuzz/corpus/. New inputs go to build-fuzz/corpus/, crashes to
# build-fuzz/crashes/. Prints each target's executions and coverage.
#
#   bash scripts/fuzz.sh                  # each target for 1,000,000 executions
#   bash scripts/fuzz.sh --runs 5000000   # or as many as given
#   bash scripts/fuzz.sh --seconds 30     # or for that long each (as CI does)
#   bash scripts/fuzz.sh upload           # only the targets named (settings, upload, telnet,
#                                         # ihex, srec)
set -euo pipefail

usage() {
    echo "usage: $0 [--runs N | --seconds N] [settings] [upload] [telnet] [ihex] [srec]" >&2
    exit 64
}
LIMIT=(-runs=1000000)
ONLY=()
while (($# > 0)); do
    case "$1" in
    --runs | --seconds)
        (($# >= 2)) || usage
        if [ "$1" = --runs ]; then LIMIT=(-runs="$2"); else LIMIT=(-max_total_time="$2"); fi
        shift
        ;;
    settings | upload | telnet | ihex | srec) ONLY+=("$1") ;;
    *) usage ;;
    esac
    shift
done

source "$(dirname "${BASH_SOURCE[0]}")/packages.sh"
require_packages cmake make clang libclang-rt-14-dev qt6-base-dev qt6-serialport-dev libudev-dev \
    nlohmann-json3-dev libcli11-dev

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="$ROOT/build-fuzz"
CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -DZELMFLASH_FUZZ=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" -j"$(nproc)"

# target, then its own options: a settings file is small, while the upload's inputs need room for
# a few hundred block answers (the block number wraps after 255); a Telnet stream needs room for
# a few subnegotiations around data; a record file, for a few dozen records with their address
# records.
TARGETS=("settings -max_len=1024" "upload -max_len=2048" "telnet -max_len=1024"
    "ihex -max_len=4096" "srec -max_len=4096")
# AddressSanitizer keeps freed memory aside to catch late uses; at its default of 256 MB the
# settings target's many small strings took a long run past libFuzzer's 2 GB memory limit.
export ASAN_OPTIONS="${ASAN_OPTIONS:-quarantine_size_mb=64}"
status=0
for entry in "${TARGETS[@]}"; do
    read -r name options <<<"$entry"
    if ((${#ONLY[@]} > 0)) && [[ " ${ONLY[*]} " != *" $name "* ]]; then
        continue
    fi
    corpus="$BUILD/corpus/$name"
    crashes="$BUILD/crashes/$name"
    mkdir -p "$corpus" "$crashes"
    log="$BUILD/fuzz_$name.log"
    echo "== fuzz_$name (${LIMIT[*]}), log: $log"
    # shellcheck disable=SC2086 # options are separate words on purpose
    if "$BUILD/fuzz/fuzz_$name" "${LIMIT[@]}" $options -timeout=25 -print_final_stats=1 \
        -artifact_prefix="$crashes/" "$corpus" "$ROOT/fuzz/corpus/$name" >"$log" 2>&1; then
        grep -E "^#[0-9]+[[:space:]]+DONE" "$log" | tail -1 || true
        grep -E "stat::number_of_executed_units|stat::new_units_added" "$log" || true
    else
        echo "fuzz_$name found a failure; the input is in $crashes/" >&2
        grep -E "ERROR|broken|SUMMARY|Test unit written" "$log" >&2 || tail -20 "$log" >&2
        status=1
    fi
done
exit $status
