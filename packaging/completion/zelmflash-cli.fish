# fish completion for zelmflash-cli
#
# fish loads this file from its vendor folder on the first Tab after the command's name. The
# ports offered after -p are those `zelmflash-cli ports` lists at the moment of the Tab, then the
# forms of a port that name no device path.

function __zelmflash_cli_ports --argument-names forms
    zelmflash-cli ports 2>/dev/null
    string split ' ' -- $forms
end

set -l commands ports upload station calibrate
complete -c zelmflash-cli -f
complete -c zelmflash-cli -n "not __fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'
complete -c zelmflash-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c zelmflash-cli -n "not __fish_seen_subcommand_from $commands" -a ports -d 'List the serial ports'
complete -c zelmflash-cli -n "not __fish_seen_subcommand_from $commands" -a upload -d 'Write a firmware image into Dosers'
complete -c zelmflash-cli -n "not __fish_seen_subcommand_from $commands" -a station -d 'Upload to each Doser plugged in'
complete -c zelmflash-cli -n "not __fish_seen_subcommand_from $commands" -a calibrate -d 'Send a calibration command'

complete -c zelmflash-cli -n "__fish_seen_subcommand_from $commands" -s h -l help -d 'Show the help'

# ports
complete -c zelmflash-cli -n '__fish_seen_subcommand_from ports' -l json -d 'Print the ports as JSON'
complete -c zelmflash-cli -n '__fish_seen_subcommand_from ports' -l wait -d 'Wait for a port to appear'

# upload and station
# What a station can watch besides the paths: a device that appears is never a network port.
complete -c zelmflash-cli -n '__fish_seen_subcommand_from upload' -s p -l port -x -a "(__zelmflash_cli_ports 'auto usb: socket:// rfc2217://')" -d 'Port of a Doser'
complete -c zelmflash-cli -n '__fish_seen_subcommand_from station' -s p -l port -x -a "(__zelmflash_cli_ports usb:)" -d 'Port of a Doser'
for command in upload station
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -F -d 'Firmware image'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l rescue -d 'Rescue mode: no reset request'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l fast -d 'Next block as soon as one is acknowledged'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l wake-timeout -x -d 'Seconds to wake the boot loader'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -s q -l quiet -d 'Print only the outcome'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l json -d 'JSON Lines on standard output'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l log -r -F -d 'Append the records to a file'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l expect-sha256 -x -d 'SHA-256 the image must have'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l base -x -d 'Where the image begins in a HEX or S-record file'
    complete -c zelmflash-cli -n "__fish_seen_subcommand_from $command" -l raw -d "Send the file's bytes unchanged"
end
complete -c zelmflash-cli -n '__fish_seen_subcommand_from upload' -l trace -r -F -d 'Write the exchange to a file'
complete -c zelmflash-cli -n '__fish_seen_subcommand_from station' -l count -x -d 'Dosers to serve, then stop'

# calibrate
complete -c zelmflash-cli -n '__fish_seen_subcommand_from calibrate' -s p -l port -x -a "(__zelmflash_cli_ports 'auto usb: socket:// rfc2217://')" -d 'Port of the Doser'
complete -c zelmflash-cli -n '__fish_seen_subcommand_from calibrate' -l channel -x -a '1 2' -d 'Probe channel'
complete -c zelmflash-cli -n '__fish_seen_subcommand_from calibrate' -l ph -x -a '7 9' -d 'Buffer solution'
complete -c zelmflash-cli -n '__fish_seen_subcommand_from calibrate' -l json -d 'Print the record as JSON'
