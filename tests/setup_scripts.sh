#!/usr/bin/env bash
# The set-up the scripts share (scripts/packages.sh): run.sh's packages hold no test tool; no
# package the scripts install leaves a service of its own enabled or running here; and without
# root and without sudo, a missing package is named with the command that installs it, and the
# script stops before building anything.
# Usage: setup_scripts.sh SCRIPTS_DIR
set -uo pipefail
scripts=$1
status=0
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
source "$scripts/packages.sh"

# The test tools, whatever list they are in: none belongs to what running the programs needs.
for tool in "${TEST_PACKAGES[@]}" googletest libgmock-dev lintian xvfb xdotool qemu-user-static; do
    if [[ " ${RUN_PACKAGES[*]} " == *" $tool "* ]]; then
        echo "run.sh installs the test tool $tool"
        status=1
    fi
done

# Every service that a package of the lists ships, where the package is installed: not enabled
# for systemd (no link in a .wants folder), not started by System V init in any run level, and
# not running as the service (a child of the system's first process working from the system's
# configuration or run folder; the tests' own servers work from folders of their own).
for package in "${BUILD_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || continue
    for unit in $(dpkg -L "$package" | grep -E '^/(usr/)?lib/systemd/system/[^/]+\.service$'); do
        name=$(basename "$unit")
        if compgen -G "/etc/systemd/system/*.wants/$name" >/dev/null; then
            echo "$package left $name enabled: $(ls /etc/systemd/system/*.wants/"$name")"
            status=1
        fi
    done
    for script in $(dpkg -L "$package" | grep -E '^/etc/init\.d/[^/]+$'); do
        name=$(basename "$script")
        if compgen -G "/etc/rc[2-5].d/S[0-9][0-9]$name" >/dev/null; then
            echo "$package left $name started at boot: $(ls /etc/rc[2-5].d/S[0-9][0-9]"$name")"
            status=1
        fi
    done
    for program in $(dpkg -L "$package" | grep -E '^/usr/s?bin/[^/]+$'); do
        for pid in $(pgrep -P 1 -x "$(basename "$program" | cut -c1-15)"); do
            command_line="$(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null)"
            if [[ $command_line == *" /etc/"* || $command_line == *" /run/"* ]]; then
                echo "$package left its service running: $command_line"
                status=1
            fi
        done
    done
done

# Without root and sudo: the message, the command, the exit; only what the check itself needs is
# on PATH, sudo is not.
chmod 755 "$work" # also for the user the check runs as
mkdir "$work/bin"
for command in dpkg-query grep id dirname sed; do
    ln -s "$(command -v "$command")" "$work/bin/$command"
done
missing=zelmflash-no-such-package
run_without_root=(env PATH="$work/bin" "$(command -v bash)" -c \
    'source "$1/packages.sh"; require_packages "$2"; echo went on' bash "$scripts" "$missing")
if [ "$(id -u)" -eq 0 ]; then
    run_without_root=(setpriv --reuid=nobody --regid=nogroup --clear-groups "${run_without_root[@]}")
fi
output="$("${run_without_root[@]}" 2>&1)"
code=$?
if ((code == 0)) || [[ $output == *"went on"* ]]; then
    echo "without root and sudo, require_packages went on (exit code $code): $output"
    status=1
fi
for expected in "missing: $missing" "apt-get install $missing"; do
    if [[ $output != *"$expected"* ]]; then
        echo "without root and sudo, the message does not say '$expected': $output"
        status=1
    fi
done
exit $status
