// zelmflash-cli calibrate: one calibration command line to the Doser.
#include "calibration/Calibration.h"
#include "cli/Advice.h"
#include "cli/CommandLine.h"
#include "cli/Commands.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/PortTexts.h"
#include "cli/Reports.h"
#include "ports/PortFactory.h"
#include "serial/ComError.h"
#include "serial/LineSettings.h"
#include "waits/ClockWaits.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string_view>

namespace cli {

namespace {

struct CalibrateOptions {
    /// Empty: the device stored in the settings file.
    std::string port;
    // Both numbers are required options limited by IsMember to 1 or 2 and to 7 or 9, so these
    // starting values give way to the typed ones before the command runs.
    int channel = 1;
    int ph = 7;
    bool json = false;
};

/// The calibration command line without its CR.
std::string_view commandText(calibration::Channel channel, calibration::ReferencePoint point) {
    // The line ends in its CR, which messages and records leave out. remove_suffix needs at least
    // one character, so commandLine must not return an empty view.
    std::string_view line = calibration::commandLine(channel, point);
    line.remove_suffix(1);
    return line;
}

/// The record as JSON Lines on standard output, at once: a calibration is over in a moment.
void printRecord(const Json& record) {
    const std::string text = jsonLine(record);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Works out the port, opens it, sends the one command line and reports the result as an exit code.
// The start time is taken first, so the recorded span also covers finding and opening the port.
int calibrate(const CalibrateOptions& options) {
    const auto start = std::chrono::system_clock::now();
    // Whatever is not 1 becomes channel Two, and below whatever is not 7 becomes pH9. That is
    // right only because the option checks have let through nothing but 1, 2, 7 and 9.
    const auto channel =
        options.channel == 1 ? calibration::Channel::One : calibration::Channel::Two;
    const auto point =
        options.ph == 7 ? calibration::ReferencePoint::pH7 : calibration::ReferencePoint::pH9;
    std::string portText = options.port;
    // An empty port means --port was not given, since notEmpty refuses an empty value on the
    // command line.
    if (options.port.empty()) {
        const std::optional<std::string> stored = storedPort();
        if (!stored) {
            return kUsage;
        }
        portText = *stored;
    }
    std::vector<ports::Connection> connections;
    // One text goes in, and front() below needs a connection in the vector, so any result other
    // than kDone must return before it.
    if (const int refused = resolvePortTexts({portText}, connections); refused != kDone) {
        return refused;
    }
    const ports::Connection& connection = connections.front();
    const std::string& device = connection.device;
    // Declared outside the try because the failure record and the success record both carry it. It
    // stays true when the port throws before its line settings could be asked for.
    bool lineSet = true;
    try {
        // The port lives inside the try block, so it is destroyed before the result is printed, on
        // success and on failure alike.
        ports::DevicePort port(connection);
        waits::ClockWaits waits;
        port.SetActive(true);
        lineSet = port.lineSettingsApplied();
        // A line that could not be set is a warning: the command is still sent, and the record
        // carries lineSet.
        if (!lineSet) {
            std::fprintf(stderr, "%s: %s\n", device.c_str(), serial::lineNotSetText().c_str());
        }
        calibration::sendCalibration(port, waits, channel, point);
    } catch (const serial::EComError& error) {
        std::fprintf(stderr, "%s: %s\n", device.c_str(), error.what());
        for (const std::string& hint : adviceFor(error, hints::Activity::Calibration)) {
            std::fprintf(stderr, "%s: %s\n", device.c_str(), hint.c_str());
        }
        // The failure record names the command line, channel and pH too, so a script can tell
        // which calibration did not go through.
        if (options.json) {
            printRecord(calibrationRecord(connection.portText,
                                          {std::string(commandText(channel, point)),
                                           options.channel, options.ph, lineSet, error.what()},
                                          {start, std::chrono::system_clock::now()}));
        }
        return kPortError;
    }
    const std::string_view line = commandText(channel, point);
    // The view has no terminating zero, hence the explicit length. With --json this sentence moves
    // to standard error, leaving standard output to the record.
    std::fprintf(options.json ? stderr : stdout, "%s: sent %.*s (channel %d, pH %d)\n",
                 device.c_str(), static_cast<int>(line.size()), line.data(), options.channel,
                 options.ph);
    if (options.json) {
        printRecord(calibrationRecord(connection.portText,
                                      {std::string(line), options.channel, options.ph, lineSet, {}},
                                      {start, std::chrono::system_clock::now()}));
    }
    return kDone;
}

void declareCalibrate(CLI::App& calibrate, CalibrateOptions& options) {
    calibrate.description(
        "Send the calibration command line of one probe channel at one reference point "
        "(#150 to #153 followed by CR) and return; the device's answer is not read.");
    // Not required, unlike --channel and --ph: leaving it out selects the stored device.
    calibrate
        .add_option("-p,--port", options.port,
                    "Serial device of the Doser: " + localPortForms() +
                        "; or socket://HOST:PORT or rfc2217://HOST:PORT (default: " +
                        kSystemHelp.storedDevice + ")")
        ->check(notEmpty());
    calibrate.add_option("--channel", options.channel, "Probe channel")
        ->required()
        ->check(notEmpty())
        ->check(CLI::IsMember({1, 2}));
    calibrate.add_option("--ph", options.ph, "Reference point: the pH of the buffer solution")
        ->required()
        ->check(notEmpty())
        ->check(CLI::IsMember({7, 9}));
    calibrate.add_flag("--json", options.json,
                       "Print the final record as a JSON line on standard output; the human "
                       "lines go to standard error");
    const ExitCodeText exitCodes[] = {
        {kDone, "the command line was sent"},
        {kOutputFailed, "for --help: standard output could not be written"},
        {kPortError, "a port error: the device could not be opened or written, or no single "
                     "present device has the USB identity that --port names"},
        {kUsage, "a usage error, found before the device is touched (also a malformed "
                 "socket:// or rfc2217:// address, --port auto with no USB serial adapter "
                 "present or several, and no --port with no device stored)"},
    };
    // A calibration addresses one device, so the list ends without the rule for combining several
    // devices' codes.
    calibrate.footer(localPortFormsList() + "\n\n" + kSystemHelp.calibrateExample + "\n\n" +
                     exitCodesText(exitCodes, false));
}

// CommandParts takes a pointer to a function with a non-const Options&, which calibrate with its
// const reference does not match.
int runCalibrate(CalibrateOptions& options) {
    return calibrate(options);
}

} // namespace

std::unique_ptr<Command> calibrateCommand() {
    // reachesDevices is left at its default of true, so a failed standard output does not replace
    // the exit code of a calibration.
    return makeCommand<CalibrateOptions>(
        {"calibrate", "Send a Doser the command that calibrates a pH probe channel.",
         declareCalibrate, runCalibrate});
}

} // namespace cli
