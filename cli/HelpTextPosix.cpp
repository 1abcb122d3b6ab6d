// The help on Linux and macOS: device paths under /dev/, the settings file in the home folder,
// and the signals a terminal or a service manager sends.
#include "cli/HelpText.h"

namespace cli {

// Fills the one SystemHelp table with the help's passages that differ by system. The header's
// extern declaration gives this const object external linkage; without that include it would stay
// private to this file. HelpTextWin.cpp defines the same name, so a program links one of the two.
// The initializers must keep the order of the struct's members, and a pointer left out would
// become null without an error. Neighbouring literals join with nothing between them, so each
// piece carries its own blank or newline. In stationExample the doubled backslash before the
// newline prints as one, which a shell reads as a continued command.
const SystemHelp kSystemHelp = {
    .stoppedBy = "Ctrl-C, SIGTERM or SIGHUP",
    .localPortForm = "a device path",
    .storedDevice = "the device stored by the window's Settings tab",
    .settingsFile = "~/zelmdev.conf",
    .localPortEntry = "  /dev/ttyUSB0            a serial device of this computer\n",
    .withoutPort = "Without -p, the device stored by the window's Settings tab in ~/zelmdev.conf.",
    .programIntro = "",
    .portsDescription =
        "List the serial devices the window would offer: those under /dev/ named like serial "
        "devices (ttyUSB*, ttyACM*, rfcomm*, cu.*), their stable names under "
        "/dev/serial/by-id/, then the serial ports the system knows by other names (ttyAMA*, "
        "ttyS* with hardware behind, serial0). On a terminal each comes with its description, "
        "maker, serial number and USB vendor:product; otherwise one path a line. When none is "
        "found, says on standard error what to check, and still exits 0.",
    .portsExample = "Example: on a production line, upload into each Doser as it is plugged in\n"
                    "  while device=$(zelmflash-cli ports --wait | head -n 1); do\n"
                    "      zelmflash-cli upload doser.bin -p \"$device\"\n"
                    "  done",
    .uploadExample =
        "The upload lock does not reach a device behind a server; ser2net admits one connection "
        "to each of its ports.\n"
        "Example: ser2net on 192.168.1.20 with this connection in /etc/ser2net/ser2net.yaml\n"
        "  connection: &doser\n"
        "    accepter: telnet(rfc2217),tcp,3001\n"
        "    connector: serialdev,/dev/ttyUSB0,19200n81,local\n"
        "    options:\n"
        "      chardelay: false\n"
        "and a second Doser on this computer:\n"
        "  zelmflash-cli upload doser.bin -p rfc2217://192.168.1.20:3001 -p /dev/ttyUSB0",
    .stationPatterns = "a device path whose name may hold wildcards (* and ?), such as "
                       "/dev/ttyUSB*, its folder watched for devices that come and go",
    .watchablePattern = "a device path with wildcards, such as /dev/ttyUSB*",
    .stationExample =
        "Ctrl-C stops watching and lets the uploads that run finish; a second Ctrl-C interrupts "
        "them. A device that stays connected is flashed once, also when its upload failed: plug "
        "it in again to flash it again.\n"
        "Example: flash every FTDI adapter's Doser as it is plugged in, 50 in all, keeping a "
        "record of each\n"
        "  zelmflash-cli station doser.bin -p usb:0403:6001 --count 50 --log line.jsonl \\\n"
        "      --expect-sha256 $(cut -d' ' -f1 doser.bin.sha256)",
    .calibrateExample =
        "Example: calibrate channel 1 of the Doser on /dev/ttyUSB0 in the pH 7 buffer solution\n"
        "  zelmflash-cli calibrate -p /dev/ttyUSB0 --channel 1 --ph 7",
    .sha256Tool = "sha256sum",
};

} // namespace cli
