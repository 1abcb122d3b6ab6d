# PowerShell completion for zelmflash-cli
#
# Registers what Tab offers after zelmflash-cli (and zelmflash-cli.exe, .\zelmflash-cli.exe):
# the commands, each command's options, and after --port the COM ports `zelmflash-cli ports`
# lists at the moment of the Tab, then the forms of a port that name no device. Load it in each
# session, or from your profile ($PROFILE), with a line like
#     . 'C:\Program Files\ZelmFlash\zelmflash-cli-completion.ps1'

$zelmflashCliOptions = @{
    ''          = @('-h', '--help', '--version')
    'ports'     = @('-h', '--help', '--json', '--wait')
    'upload'    = @('-h', '--help', '-p', '--port', '--rescue', '--fast', '--wake-timeout', '--trace',
                    '-q', '--quiet', '--json', '--log', '--expect-sha256', '--base', '--raw')
    'station'   = @('-h', '--help', '-p', '--port', '--count', '--rescue', '--fast', '--wake-timeout',
                    '-q', '--quiet', '--json', '--log', '--expect-sha256', '--base', '--raw')
    'calibrate' = @('-h', '--help', '-p', '--port', '--channel', '--ph', '--json')
}
$zelmflashCliCommands = @('ports', 'upload', 'station', 'calibrate')

Register-ArgumentCompleter -Native -CommandName 'zelmflash-cli', 'zelmflash-cli.exe' -ScriptBlock {
    param($wordToComplete, $commandAst, $cursorPosition)

    $words = @($commandAst.CommandElements | Where-Object { $_.Extent.EndOffset -lt $cursorPosition } |
        ForEach-Object { $_.ToString() })
    $program = $words[0]
    $command = ''
    foreach ($word in $words | Select-Object -Skip 1) {
        if ($zelmflashCliCommands -contains $word) { $command = $word; break }
    }
    $previous = if ($words.Count -gt 1) { $words[-1] } else { '' }

    $offers = switch -Exact ($previous) {
        { $_ -in '-p', '--port' } {
            $forms = if ($command -eq 'station') { @('usb:') } else { @('auto', 'usb:', 'socket://', 'rfc2217://') }
            @(& $program ports 2>$null) + $forms
            break
        }
        '--channel' { @('1', '2'); break }
        '--ph' { @('7', '9'); break }
        { $_ -in '--wake-timeout', '--count', '--expect-sha256', '--base', '--trace', '--log' } { @(); break }
        default {
            if ($command -eq '' -and -not $wordToComplete.StartsWith('-')) {
                $zelmflashCliCommands
            } elseif ($wordToComplete.StartsWith('-') -or $command -in '', 'ports', 'calibrate') {
                $zelmflashCliOptions[$command]
            } else {
                @() # a firmware image: PowerShell's own completion of paths
            }
        }
    }
    $offers | Where-Object { $_ -like "$wordToComplete*" } | ForEach-Object {
        [System.Management.Automation.CompletionResult]::new($_, $_, 'ParameterValue', $_)
    }
}
