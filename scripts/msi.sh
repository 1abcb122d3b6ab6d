#!/usr/bin/env bash
# The Windows installer, made with wixl (msitools) from packaging/windows/zelmflash.wxs and
# completed with msibuild; sourced by scripts/windows.sh, and by scripts/check-windows.sh for
# the newer version an upgrade is checked with. Run from the checkout's top folder.

# The icon Settings > Apps shows for the installed copy, from the drawn pictures of the icon.
# wixl takes it by a relative path only.
installer_icon() { # installer_icon FOLDER: the icon, made in FOLDER
    local icon=$1/zelmflash-installer.ico pictures=() side
    for side in 16 24 32 48 64 128; do
        pictures+=("packaging/icons/hicolor/${side}x$side/apps/zelmflash.png")
    done
    icotool --create --raw=packaging/icons/hicolor/256x256/apps/zelmflash.png \
        --output="$icon" "${pictures[@]}"
    echo "$icon"
}

# What wixl cannot declare, written into the database it made: the installed folder appended
# to the system's PATH while the SearchPath component is installed ("=" sets it at install, "-"
# takes it away at uninstall, "*" makes it the system's, "[~];" appends it to what is there),
# and the standard actions that write and remove environment strings, at their usual places.
add_search_path() {
    local msi=$1
    msibuild "$msi" -q "CREATE TABLE \`Environment\` (\`Environment\` CHAR(72) NOT NULL,
        \`Name\` CHAR(255) NOT NULL LOCALIZABLE, \`Value\` CHAR(255) LOCALIZABLE,
        \`Component_\` CHAR(72) NOT NULL PRIMARY KEY \`Environment\`)"
    msibuild "$msi" -q "INSERT INTO \`Environment\` (\`Environment\`, \`Name\`, \`Value\`,
        \`Component_\`) VALUES ('SearchPath', '=-*PATH', '[~];[INSTALLDIR]', 'SearchPath')"
    msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`)
        VALUES ('RemoveEnvironmentStrings', 3300)"
    msibuild "$msi" -q "INSERT INTO \`InstallExecuteSequence\` (\`Action\`, \`Sequence\`)
        VALUES ('WriteEnvironmentStrings', 5200)"
}

# make_msi VERSION FOLDER WINDOW WORK OUTPUT: the installer of FOLDER (WINDOW yes when it holds
# the window), its files under Program Files\ZelmFlash, the Start menu's entries, the PATH and
# the uninstall entry, as packaging/windows/zelmflash.wxs declares them. WORK keeps the list of
# the folder's files (made when missing) and the icon.
make_msi() {
    local version=$1 folder=$2 window=$3 work=$4 msi=$5 files=$4/zelmflash-files.wxs
    if [ ! -e "$files" ]; then
        find "$folder" -type f | sort |
            wixl-heat --prefix "$folder/" --directory-ref INSTALLDIR --component-group ProgramFiles \
                --var var.SourceDir --win64 >"$files"
    fi
    rm -f "$msi"
    wixl -a x64 -D Version="$version" -D SourceDir="$folder" -D Win64=yes -D Window="$window" \
        -D Icon="$(realpath --relative-to=. "$(installer_icon "$work")")" \
        -D Size="$(du -sk "$folder" | cut -f1)" \
        -o "$msi" packaging/windows/zelmflash.wxs "$files"
    add_search_path "$msi"
    add_dialogs "$msi" "$folder" "$work"
}

# The licence as the dialog's scrolling text takes it: RTF, in a fixed-width font for the
# notice's columns, each line a paragraph.
licence_rtf() { # licence_rtf FILE
    printf '%s' '{\rtf1\ansi\ansicpg1252\deff0{\fonttbl{\f0\fmodern Courier New;}}\f0\fs14 '
    tr -d '\r' <"$1" | sed 's/\\/\\\\/g; s/{/\\{/g; s/}/\\}/g; s/\t/    /g; s/$/\\par /' | tr -d '\n'
    printf '}'
}

# The dialogs of packaging/windows/dialogs/ (a table each, in Windows Installer's text form):
# welcome, the licence (FOLDER's licences\ZelmFlash.txt), the folder, progress and the end, in
# the order the user interface sequence shows them. msiexec /qn shows none of them.
add_dialogs() { # add_dialogs MSI FOLDER WORK
    local msi=$1 tables=$3/dialogs table
    rm -rf "$tables"
    mkdir -p "$tables"
    cp packaging/windows/dialogs/*.idt "$tables/"
    licence_rtf "$2/licences/ZelmFlash.txt" >"$tables/licence.rtf"
    awk 'NR == FNR { rtf = $0; next }
         { at = index($0, "@LICENCE_RTF@") }
         at { $0 = substr($0, 1, at - 1) rtf substr($0, at + length("@LICENCE_RTF@")) } 1' \
        "$tables/licence.rtf" packaging/windows/dialogs/Control.idt >"$tables/Control.idt"
    for table in "$tables"/*.idt; do
        msibuild "$msi" -i "$table"
    done
    msibuild "$msi" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('DefaultUIFont', 'ZelmText')"
    local dialog sequence condition
    while read -r dialog sequence condition; do
        msibuild "$msi" -q "INSERT INTO \`InstallUISequence\` (\`Action\`, \`Condition\`, \`Sequence\`)
            VALUES ('$dialog', '$condition', $sequence)"
    done <<'SEQUENCE'
WelcomeDlg 1297 NOT Installed
ProgressDlg 1299
ExitDlg -1
UserExitDlg -2
FatalErrorDlg -3
SEQUENCE
}
