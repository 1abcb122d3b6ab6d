// zelmflash-cli ports: the serial devices present, or the next one plugged in.
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/ErrorLine.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/JsonRecords.h"
#include "hints/Hints.h"
#include "ports/DeviceWatch.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"
#include "system/Console.h"
#include "system/Wake.h"
#include "waits/StopSignal.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

struct PortsOptions {
    bool json = false;
    /// Wait until a serial device appears, and list only it.
    bool wait = false;
};

std::vector<ports::PortInfo> presentPorts() {
    return ports::presentSerialPorts();
}

/// Device, description, maker, serial number, USB identity: each column as wide as its widest
/// cell, the empty ones left out.
void printPortTable(const std::vector<ports::PortInfo>& ports) {
    using Row = std::vector<std::string>;
    std::vector<Row> rows = {{"Device", "Description", "Maker", "Serial number", "USB"}};
    for (const ports::PortInfo& port : ports) {
        rows.push_back({port.path, port.description, port.manufacturer, port.serialNumber,
                        ports::usbIdentity(port)});
    }
    std::vector<std::size_t> widths(rows.front().size(), 0);
    for (std::size_t column = 0; column < widths.size(); ++column) {
        for (std::size_t row = 1; row < rows.size(); ++row) {
            widths[column] = std::max(widths[column], rows[row][column].size());
        }
        if (widths[column] > 0) {
            widths[column] = std::max(widths[column], rows.front()[column].size());
        }
    }
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < widths.size(); ++column) {
            if (widths[column] > 0) {
                std::string cell = row[column];
                cell.resize(widths[column], ' ');
                line += (line.empty() ? "" : "  ") + cell;
            }
        }
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

/// JSON when asked; columns with a heading for a person at a terminal; one path a line for a
/// script.
void printPorts(const std::vector<ports::PortInfo>& ports, bool json) {
    if (json) {
        const std::string text = portListJson(ports);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (sys::isTerminal(sys::kStandardOutput) && !ports.empty()) {
        printPortTable(ports);
    } else {
        for (const ports::PortInfo& port : ports) {
            std::printf("%s\n", port.path.c_str());
        }
    }
    std::fflush(stdout);
}

/// Lists the devices that appear from now on, once one has; 130 on Ctrl-C.
int waitForNewPorts(bool json) {
    ports::DeviceWatch watch({ports::kSystemDeviceFolder});
    waits::StopSignal stop;
    const sys::StopOnSignals stopOnSignals(stop.wake());
    const std::vector<ports::PortInfo> added = ports::portsToCome(watch, stop, presentPorts);
    if (added.empty()) {
        return kInterrupted;
    }
    printPorts(added, json);
    return kDone;
}

int listPorts(const PortsOptions& options) {
    if (options.wait) {
        return waitForNewPorts(options.json);
    }
    const std::vector<ports::PortInfo> ports = presentPorts();
    printPorts(ports, options.json);
    if (ports.empty()) {
        for (const std::string& line : hints::noSerialDeviceAdvice()) {
            printError(line);
        }
    }
    return kDone;
}

void declarePorts(CLI::App& ports, PortsOptions& options) {
    ports.description(kSystemHelp.portsDescription);
    ports.add_flag("--json", options.json,
                   "Print a JSON array, one object per device: path, description, manufacturer, "
                   "serial_number, usb_id (\"0403:6001\"), port_text (\"usb:0403:6001:SERIAL\"); "
                   "null where unknown");
    ports.add_flag("--wait", options.wait,
                   "Wait until a serial device is plugged in, then list only the new one");
    const ExitCodeText exitCodes[] = {
        {kDone, "the devices were listed, also when none was found"},
        {kOutputFailed, "standard output could not be written"},
        {kUsage, "a usage error"},
        {kInterrupted, "--wait " + interruptedText()},
    };
    ports.footer(std::string(kSystemHelp.portsExample) + "\n\n" + exitCodesText(exitCodes, false));
}

int runPorts(PortsOptions& options) {
    return listPorts(options);
}

} // namespace

std::unique_ptr<Command> portsCommand() {
    // It only prints: a list that could not be written is its failure.
    return makeCommand<PortsOptions>(
        {"ports", "List the serial devices found, with what the system knows of each.",
         declarePorts, runPorts, false});
}

} // namespace cli
