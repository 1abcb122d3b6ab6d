#!/usr/bin/env bash
# The manual pages in packaging/man are written by hand; this keeps them true to the programs:
# the options each page describes (its .TP heads) are exactly those the program's --help lists, and
# zelmflash-cli's page lists exactly the exit codes of its help and gives each command a paragraph.
# Usage: manual_pages.sh MAN_DIR ZELMFLASH_CLI ZELMFLASH_SIM
set -euo pipefail
man_dir=$1 cli=$2 sim=$3
status=0

# The options of one or more --help texts on stdin, one per line, sorted.
options_in_help() {
    grep -oE '^ +(-[a-zA-Z],)?--[a-z][a-z0-9-]*' | tr -d ' ' | tr ',' '\n' | sort -u
}

# The options a manual page describes: those in the heads of its .TP paragraphs.
options_in_page() {
    awk 'previous == ".TP" { print } { previous = $0 }' "$1" | sed 's/\\-/-/g' |
        grep -oE '(^|[ "])--?[a-zA-Z][a-z0-9-]*' | tr -d ' "' | sort -u
}

compare() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "$what differ (< --help, > manual page):"
        diff <(echo "$expected") <(echo "$actual") || true
        status=1
    fi
}

cli_help="$(for command in "" ports upload station calibrate; do "$cli" $command --help; done)"
compare "zelmflash-cli's options" "$(options_in_help <<<"$cli_help")" \
    "$(options_in_page "$man_dir/zelmflash-cli.1")"
compare "zelmflash-sim's options" "$("$sim" --help | options_in_help)" \
    "$(options_in_page "$man_dir/zelmflash-sim.1")"

# Each command heads a paragraph of its own in COMMANDS; a missing .TP runs it into the one before.
page_commands="$(sed -n '/^\.SH COMMANDS/,/^\.SH [^C]/p' "$man_dir/zelmflash-cli.1" |
    awk 'previous == ".TP" { print $2 } { previous = $0 }' | tr -d '"' | sort)"
compare "zelmflash-cli's commands" "$(printf '%s\n' calibrate ports station upload)" "$page_commands"

help_codes="$("$cli" --help | grep -oE '^  [0-9]+ ' | tr -d ' ' | sort -n)"
page_codes="$(sed -n '/^\.SH EXIT STATUS/,/^\.SH [^E]/p' "$man_dir/zelmflash-cli.1" |
    awk 'previous == ".TP" { print $2 } { previous = $0 }' | sort -n)"
compare "zelmflash-cli's exit codes" "$help_codes" "$page_codes"
exit $status
