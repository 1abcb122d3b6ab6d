// The help on Windows: COM ports, the settings file in the profile folder (most users of the
// command line there have no window to write it, so its two lines are shown), and the console's
// Ctrl-C and Close.
#include "cli/HelpText.h"

namespace cli {

// Fills the same SystemHelp table for Windows, where programIntro is not empty and ends in two
// newlines, which leave a blank line before what follows it. A backslash is written twice to print
// once. localPortEntry is one long line whose description starts at column 26, counted from 0,
// after the gap behind the name. wrapText hangs its broken lines there from a width of 52 up,
// since 26 must not exceed half the width; at narrower widths they go on under column 2. Changing
// the blanks in that gap therefore changes how the entry wraps.
const SystemHelp kSystemHelp = {
    .stoppedBy = "Ctrl-C, Ctrl-Break or closing the console",
    .localPortForm = "a COM port such as COM3",
    .storedDevice = "the COM port stored in %USERPROFILE%\\zelmdev.conf",
    .settingsFile = "%USERPROFILE%\\zelmdev.conf",
    .localPortEntry = "  COM3                    a COM port of this computer (ports lists them), also "
                      "written com3, COM3: or \\\\.\\COM3, or pasted as the Device Manager "
                      "shows it, \"USB Serial Port (COM3)\"; COM10 and above alike\n",
    .withoutPort = "Without -p, the port stored in %USERPROFILE%\\zelmdev.conf, a text file of "
                   "two lines (COM= may also hold any other form above):\n"
                   "  [DOSER]\n"
                   "  COM=COM3",
    .programIntro = "Ports are named as COM3 (see ports), usb:VID:PID, auto, socket://HOST:PORT "
                    "or rfc2217://HOST:PORT; without --port the commands use the port stored in "
                    "%USERPROFILE%\\zelmdev.conf (see upload --help).\n"
                    "Installed, it runs as zelmflash-cli in any console; unpacked from the zip, "
                    "PowerShell runs it in the program's folder as .\\zelmflash-cli.exe.\n\n",
    .portsDescription =
        "List the COM ports the system knows, COM2 before COM10. On a console each comes with "
        "its description, maker, serial number and USB vendor:product; otherwise one name a "
        "line. -p takes a port by the name listed here, also as com3, COM3: or \\\\.\\COM3, "
        "or as the Device Manager shows it: \"USB Serial Port (COM3)\". When none is found, says "
        "on standard error what to check, and still exits 0.",
    .portsExample = "Example: the COM ports as JSON, for a script\n"
                    "  zelmflash-cli ports --json",
    .uploadExample =
        "The upload lock does not reach a device behind a server; ser2net admits one connection "
        "to each of its ports.\n"
        "Example: a Doser behind ser2net on 192.168.1.20, whose connection accepts "
        "telnet(rfc2217) on TCP port 3001 and drives its line at 19200n81, and a second Doser "
        "on COM3 of this computer:\n"
        "  zelmflash-cli upload doser.bin -p rfc2217://192.168.1.20:3001 -p COM3",
    .stationPatterns = "a COM port's name that may hold wildcards (* and ?), such as COM*, the "
                       "ports the system lists looked at every second",
    .watchablePattern = "a COM port's name with wildcards, such as COM*",
    .stationExample =
        "Ctrl-C stops watching and lets the uploads that run finish; a second Ctrl-C interrupts "
        "them. A device that stays connected is flashed once, also when its upload failed: plug "
        "it in again to flash it again.\n"
        "Example: flash every FTDI adapter's Doser as it is plugged in, 50 in all, keeping a "
        "record of each; in PowerShell, Get-FileHash -Algorithm SHA256 doser.bin prints the hash to expect\n"
        "  zelmflash-cli station doser.bin -p usb:0403:6001 --count 50 --log line.jsonl "
        "--expect-sha256 HEX",
    .calibrateExample =
        "Example: calibrate channel 1 of the Doser on COM3 in the pH 7 buffer solution\n"
        "  zelmflash-cli calibrate -p COM3 --channel 1 --ph 7",
    .sha256Tool = "PowerShell's Get-FileHash -Algorithm SHA256 (or sha256sum)",
};

} // namespace cli
