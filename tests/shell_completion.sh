#!/usr/bin/env bash
# The shell completion of zelmflash-cli in packaging/completion: the bash completion is sourced
# and asked what a Tab offers at the end of each line of a table, the way bash asks it (the line
# split into COMP_WORDS, also at ':' and '='); every option each command's --help lists is offered,
# and nothing else; the zsh completion at least parses and is found by compinit (when zsh is
# installed).
# Usage: shell_completion.sh COMPLETION_DIR ZELMFLASH_CLI
set -uo pipefail
completion_dir=$1 cli=$2
status=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The completion runs `zelmflash-cli ports` from PATH: this build's.
PATH="$(cd "$(dirname "$cli")" && pwd):$PATH"
source "$completion_dir/zelmflash-cli.bash"

# offers LINE: what a Tab at the end of LINE offers, one a line, in the completion's order.
offers() {
    local spaced
    spaced="$(sed -E 's/[:=]+/ & /g' <<<"$1")"
    read -ra COMP_WORDS <<<"$spaced"
    if [[ $1 == *" " || ${#COMP_WORDS[@]} -eq 0 ]]; then
        COMP_WORDS+=("")
    fi
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE=$1
    COMP_POINT=${#1}
    COMPREPLY=()
    _zelmflash_cli zelmflash-cli "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    if ((${#COMPREPLY[@]} > 0)); then
        printf '%s\n' "${COMPREPLY[@]}"
    fi
}

# compare ORDER LINE EXPECTED...: the offers for LINE are exactly EXPECTED, in this order when
# ORDER is "in order", in any order when it is "any order".
compare() {
    local order=$1 line=$2
    shift 2
    local expected actual
    expected="$(if (($# > 0)); then printf '%s\n' "$@"; fi)"
    actual="$(offers "$line")"
    if [ "$order" = "any order" ]; then
        expected="$(sort <<<"$expected")"
        actual="$(sort <<<"$actual")"
    fi
    if [ "$expected" != "$actual" ]; then
        echo "'$line<TAB>' offers, $order (< expected, > offered):"
        diff <(echo "$expected") <(echo "$actual")
        status=1
    fi
}

# expect LINE EXPECTED...: the offers for LINE are exactly EXPECTED, in any order.
expect() {
    compare "any order" "$@"
}

# expect_in_order LINE EXPECTED...: the offers for LINE are EXPECTED, in this order.
expect_in_order() {
    compare "in order" "$@"
}

readonly PORT_FORMS=(auto usb: socket:// rfc2217://)
mapfile -t present < <("$cli" ports 2>/dev/null)

expect "zelmflash-cli " calibrate ports station upload
expect "zelmflash-cli up" upload
expect "zelmflash-cli --" --help --version
expect "zelmflash-cli upload --" --help --port --rescue --fast --wake-timeout --trace --quiet --json \
    --log --expect-sha256 --base --raw
expect "zelmflash-cli station --" --help --port --count --rescue --fast --wake-timeout --quiet --json \
    --log --expect-sha256 --base --raw
expect "zelmflash-cli station --count "
expect "zelmflash-cli upload --expect-sha256 "
expect "zelmflash-cli upload --base "
expect "zelmflash-cli ports --" --help --json --wait
expect "zelmflash-cli calibrate --" --help --port --channel --ph --json
expect "zelmflash-cli calibrate -p /dev/ttyUSB0 --json --c" --channel
expect "zelmflash-cli calibrate --channel " 1 2
expect "zelmflash-cli calibrate --channel=" 1 2
expect "zelmflash-cli calibrate -p usb:0403:6001 --ph " 7 9
expect "zelmflash-cli calibrate --ph 9" 9
expect "zelmflash-cli upload --wake-timeout "
expect "zelmflash-cli upload -p " ${present[@]+"${present[@]}"} "${PORT_FORMS[@]}"
expect "zelmflash-cli calibrate --port " ${present[@]+"${present[@]}"} "${PORT_FORMS[@]}"
# A station watches for devices that appear: no network port, no guess among those present.
expect "zelmflash-cli station -p " ${present[@]+"${present[@]}"} usb:
expect "zelmflash-cli upload image.bin -p a" auto
expect "zelmflash-cli upload -p so" socket://
# After a ':' readline replaces only what follows it.
expect "zelmflash-cli upload -p rfc2217:" //

# A machine with adapters plugged in, played by a program on PATH that lists two as `ports` does
# in a pipe; one of the names holds a ':' as some by-id names do.
mkdir "$work/bin"
cat >"$work/bin/zelmflash-cli" <<'EOF'
#!/bin/sh
[ "$1" = ports ] && printf '%s\n' /dev/ttyUSB0 /dev/serial/by-id/usb-FTDI_A901S44C:if00
EOF
chmod +x "$work/bin/zelmflash-cli"
(
    PATH="$work/bin:$PATH"
    expect "zelmflash-cli upload -p " /dev/ttyUSB0 /dev/serial/by-id/usb-FTDI_A901S44C:if00 \
        "${PORT_FORMS[@]}"
    expect "zelmflash-cli upload -p /dev/tty" /dev/ttyUSB0
    expect "zelmflash-cli upload -p /dev/serial/by-id/usb-FTDI_A901S44C:" if00
    exit $status
) || status=1

# The image: the image files (*.bin, *.hex, ...) first, then the folders, then any other file.
mkdir "$work/images" "$work/images/old"
touch "$work/images/doser-2.1.bin" "$work/images/doser-2.0.bin" "$work/images/notes.txt" \
    "$work/images/doser-2.2.s37"
(
    cd "$work/images" || exit 1
    expect_in_order "zelmflash-cli upload " doser-2.0.bin doser-2.1.bin doser-2.2.s37 old notes.txt
    expect_in_order "zelmflash-cli station -p usb:0403:6001 " doser-2.0.bin doser-2.1.bin \
        doser-2.2.s37 old notes.txt
    expect "zelmflash-cli station x.bin --log no" notes.txt
    expect "zelmflash-cli upload -p /dev/ttyUSB0 doser-2.1" doser-2.1.bin
    expect "zelmflash-cli upload x.bin --trace no" notes.txt
    # A list of ports after upload's -p @: files with their '@', folders with a '/'.
    expect "zelmflash-cli upload x.bin -p @no" @notes.txt
    expect "zelmflash-cli upload x.bin -p @ol" @old/
    exit $status
) || status=1

# Every option of each command's --help is offered after its '-', and nothing else.
options_in_help() {
    grep -oE '^ +(-[a-zA-Z],)?--[a-z][a-z0-9-]*' | tr -d ' ' | tr ',' '\n' | sort -u
}
for command in "" ports upload station calibrate; do
    # shellcheck disable=SC2086 # no command is no word
    mapfile -t listed < <("$cli" $command --help | options_in_help)
    expect "zelmflash-cli ${command:+$command }-" "${listed[@]}"
done

if command -v zsh >/dev/null; then
    zsh -n "$completion_dir/_zelmflash-cli" || status=1
    zsh -f -c 'fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -D
        [[ $_comps[zelmflash-cli] == _zelmflash-cli ]]' zsh "$completion_dir" ||
        { echo "compinit does not take _zelmflash-cli for zelmflash-cli"; status=1; }
    # The zsh file names the same options (its commands are not told apart here).
    for option in $(for command in "" ports upload station calibrate; do
        "$cli" $command --help; done | options_in_help); do
        grep -qE -- "(^|[^a-z0-9-])$option([^a-z0-9-]|\$)" "$completion_dir/_zelmflash-cli" ||
            { echo "_zelmflash-cli does not name $option"; status=1; }
    done
else
    echo "zsh is not installed: the zsh completion was not checked"
fi

# PowerShell (Windows): the script names every option of every command's --help.
for option in $(for command in "" ports upload station calibrate; do
    "$cli" $command --help; done | options_in_help); do
    grep -qF -- "'$option'" "$completion_dir/zelmflash-cli.ps1" ||
        { echo "zelmflash-cli.ps1 does not name $option"; status=1; }
done

# fish: the file parses, and what fish itself offers after each command's "-" is what its --help
# lists; after -p, the ports of the moment and the forms.
if command -v fish >/dev/null; then
    fish --no-execute "$completion_dir/zelmflash-cli.fish" || status=1
    fish_offers() {
        fish --no-config -c 'source $argv[1]; complete -C $argv[2]' \
            "$completion_dir/zelmflash-cli.fish" "$1" | cut -f1
    }
    for command in "" ports upload station calibrate; do
        mapfile -t listed < <("$cli" $command --help | options_in_help)
        expected="$(printf '%s\n' "${listed[@]}" | sort)"
        actual="$(fish_offers "zelmflash-cli ${command:+$command }-" | sort)"
        if [ "$expected" != "$actual" ]; then
            echo "fish offers after 'zelmflash-cli ${command:+$command }-' (< --help, > offered):"
            diff <(echo "$expected") <(echo "$actual")
            status=1
        fi
    done
    for line in "zelmflash-cli upload x.bin -p " "zelmflash-cli calibrate -p "; do
        fish_offers "$line" | grep -qx 'rfc2217://' ||
            { echo "fish offers no rfc2217:// after '$line'"; status=1; }
    done
    if fish_offers "zelmflash-cli station x.bin -p " | grep -qx 'rfc2217://'; then
        echo "fish offers a network port to a station"
        status=1
    fi
else
    echo "fish is not installed: the fish completion was not checked"
fi
exit $status
