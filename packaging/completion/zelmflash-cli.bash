# bash completion for zelmflash-cli                                  -*- shell-script -*-
#
# Sourced by bash-completion when zelmflash-cli is first completed; it needs none of
# bash-completion's helpers, so sourcing it by hand in any bash works too. The ports offered
# after -p are those `zelmflash-cli ports` lists at the moment of the Tab; after upload's -p @,
# the files a list of ports may be in.

_zelmflash_cli_commands="ports upload station calibrate"
_zelmflash_cli_top_options="-h --help --version"
_zelmflash_cli_ports_options="-h --help --json --wait"
_zelmflash_cli_upload_options="-h --help -p --port --rescue --fast --wake-timeout --trace -q --quiet --json --log --expect-sha256 --base --raw"
_zelmflash_cli_station_options="-h --help -p --port --count --rescue --fast --wake-timeout -q --quiet --json --log --expect-sha256 --base --raw"
_zelmflash_cli_calibrate_options="-h --help -p --port --channel --ph --json"
# The forms of a port that name no device path, as --help lists them.
_zelmflash_cli_port_forms="auto usb: socket:// rfc2217://"
# What a station can watch besides the paths: a device that appears is never a network port.
_zelmflash_cli_station_port_forms="usb:"

# The program as it was typed, when that is a path to it; else the one on PATH.
_zelmflash_cli_program() {
    if [[ $1 == */* && -x $1 ]]; then
        printf '%s\n' "$1"
    else
        printf '%s\n' zelmflash-cli
    fi
}

# bash splits "usb:0403:6001" and "--ph=7" into several words at ':' and '='; joined again into
# _zelmflash_cli_words, the word being completed is _zelmflash_cli_cur.
_zelmflash_cli_join_words() {
    _zelmflash_cli_words=()
    local i word last
    for ((i = 0; i <= COMP_CWORD && i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        last=$((${#_zelmflash_cli_words[@]} - 1))
        if ((last > 0)) && [[ $word == :* || ${_zelmflash_cli_words[last]} == *: ]]; then
            _zelmflash_cli_words[last]+=$word
        else
            _zelmflash_cli_words+=("$word")
        fi
    done
    if ((COMP_CWORD >= ${#COMP_WORDS[@]})); then
        _zelmflash_cli_words+=("")
    fi
    _zelmflash_cli_cur=${_zelmflash_cli_words[${#_zelmflash_cli_words[@]} - 1]}
}

# Readline replaces only what follows the last ':' of the word, so the offers lose what precedes.
_zelmflash_cli_trim_colon_prefix() {
    local cur=$1 i
    [[ $cur == *:* && $COMP_WORDBREAKS == *:* ]] || return 0
    local prefix=${cur%"${cur##*:}"}
    for i in "${!COMPREPLY[@]}"; do
        COMPREPLY[i]=${COMPREPLY[i]#"$prefix"}
    done
}

_zelmflash_cli_offer_words() {
    COMPREPLY=($(compgen -W "$1" -- "$2"))
}

_zelmflash_cli_offer_ports() {
    local cur=$1 program=$2 forms=$3 IFS=$'\n'
    local -a present
    present=($("$program" ports 2>/dev/null))
    COMPREPLY=($(compgen -W "${present[*]}"$'\n'"${forms// /$'\n'}" -- "$cur"))
    # The prefixes are not whole ports yet: no space after them.
    if [[ ${#COMPREPLY[@]} -eq 1 && $COMPREPLY == *[:/] ]]; then
        compopt -o nospace 2>/dev/null
    fi
    _zelmflash_cli_trim_colon_prefix "$cur"
}

# After "-p @" (upload): the files a port list may be in, each with its '@'; a folder ends in '/'
# and takes no space after it, so that its files come next.
_zelmflash_cli_offer_port_lists() {
    local IFS=$'\n' file
    COMPREPLY=()
    for file in $(compgen -f -- "${1#@}"); do
        [[ -d $file ]] && file+=/
        COMPREPLY+=("@$file")
    done
    if [[ ${#COMPREPLY[@]} -eq 1 && $COMPREPLY == */ ]]; then
        compopt -o nospace 2>/dev/null
    fi
}

# Whether a file's name is that of a firmware image, as the window's open dialog lists them.
_zelmflash_cli_is_image() {
    case $1 in
    *.bin | *.hex | *.ihex | *.srec | *.s19 | *.s28 | *.s37 | *.mot) return 0 ;;
    esac
    return 1
}

# Any file: the images (*.bin, *.hex, *.srec, ...) first, then the folders, then the other files.
_zelmflash_cli_offer_images() {
    local cur=$1 IFS=$'\n' file
    local -a images=() others=()
    for file in $(compgen -f -- "$cur" | LC_ALL=C sort); do
        if [[ -d $file ]]; then
            continue
        elif _zelmflash_cli_is_image "$file"; then
            images+=("$file")
        else
            others+=("$file")
        fi
    done
    COMPREPLY=("${images[@]}" $(compgen -d -- "$cur") "${others[@]}")
    compopt -o filenames -o nosort 2>/dev/null
}

_zelmflash_cli_offer_files() {
    local IFS=$'\n'
    COMPREPLY=($(compgen -f -- "$1"))
    compopt -o filenames 2>/dev/null
}

_zelmflash_cli() {
    COMPREPLY=()
    local -a _zelmflash_cli_words
    local _zelmflash_cli_cur
    _zelmflash_cli_join_words
    local -a words=("${_zelmflash_cli_words[@]}")
    local cur=$_zelmflash_cli_cur cword=$((${#words[@]} - 1))
    local prev=${words[cword - 1]}
    # --option=VALUE: the value is completed as after --option VALUE.
    if [[ $cur == = ]]; then
        cur=""
    elif [[ $prev == = ]] && ((cword >= 2)); then
        prev=${words[cword - 2]}
    fi
    local program
    program=$(_zelmflash_cli_program "${words[0]}")

    local command="" i
    for ((i = 1; i < cword; i++)); do
        if [[ " $_zelmflash_cli_commands " == *" ${words[i]} "* ]]; then
            command=${words[i]}
            break
        fi
    done
    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            _zelmflash_cli_offer_words "$_zelmflash_cli_top_options" "$cur"
        else
            _zelmflash_cli_offer_words "$_zelmflash_cli_commands" "$cur"
        fi
        return 0
    fi

    case $prev in
    -p | --port)
        if [[ $command == upload && $cur == @* ]]; then
            _zelmflash_cli_offer_port_lists "$cur"
        elif [[ $command == station ]]; then
            _zelmflash_cli_offer_ports "$cur" "$program" "$_zelmflash_cli_station_port_forms"
        else
            _zelmflash_cli_offer_ports "$cur" "$program" "$_zelmflash_cli_port_forms"
        fi
        return 0
        ;;
    --channel)
        _zelmflash_cli_offer_words "1 2" "$cur"
        return 0
        ;;
    --ph)
        _zelmflash_cli_offer_words "7 9" "$cur"
        return 0
        ;;
    --trace | --log)
        [[ $command == upload || $command == station ]] && _zelmflash_cli_offer_files "$cur"
        return 0
        ;;
    --wake-timeout | --count | --expect-sha256 | --base)
        return 0 # seconds, a count, a hash, an address: nothing to offer
        ;;
    esac

    local options_name="_zelmflash_cli_${command}_options"
    if [[ $cur == -* || ($command != upload && $command != station) ]]; then
        _zelmflash_cli_offer_words "${!options_name}" "$cur"
    else
        _zelmflash_cli_offer_images "$cur"
    fi
    return 0
}

complete -F _zelmflash_cli zelmflash-cli
# ex: filetype=sh
