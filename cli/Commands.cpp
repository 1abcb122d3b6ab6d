/*
 * Does the work of listing ports, uploading an image and calibrating a probe channel. An upload
 * settles its devices, image and record files first, then runs one thread per device, and turns
 * their outcomes into a report and a single exit code. The helpers print the reason for a refusal
 * where they find it and hand back an exit code, false or an empty optional, so callers just
 * return. Human text, JSON records, trace and record log are separate outputs, finished only after
 * the threads have been joined.
 */
#include "cli/Commands.h"

#include "calibration/Calibration.h"
#include "cli/Advice.h"
#include "cli/Console.h"
#include "cli/DeviceUpload.h"
#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/JsonRecords.h"
#include "cli/OutputQueue.h"
#include "cli/RecordLog.h"
#include "cli/RunParts.h"
#include "cli/SystemFiles.h"
#include "cli/TracePort.h"
#include "firmware/FirmwareImage.h"
#include "firmware/ImageIdentity.h"
#include "net/NetAddress.h"
#include "ports/PortChoice.h"
#include "ports/PortFactory.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"
#include "ports/PortWatch.h"
#include "serial/ComError.h"
#include "serial/LineSettings.h"
#include "settings/IniFile.h"
#include "waits/ClockWaits.h"
#include "waits/Waits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace cli {

void printError(const std::string& text) {
    std::fprintf(stderr, "zelmflash-cli: %s\n", text.c_str());
}

namespace {

/// The device stored by the window's Settings tab; the file is only read. Without one the
/// device must be named: the window's own default is a name of another system's, which would
/// only fail later with a misleading port error.
std::optional<std::string> storedPort() {
    const std::string path = settings::userSettingsFilePath();
    std::string stored;
    try {
        const settings::IniFile file(path);
        // The default is an empty string, so a missing key and an empty value both end in the
        // message below.
        stored = file.ReadString(settings::kSection, settings::kPortKey, "");
    } catch (const std::exception& error) {
        printError(error.what());
        for (const std::string& line : adviceFor(error, hints::Activity::SettingsFile)) {
            printError(line);
        }
        printError("Name the device with --port.");
        return std::nullopt;
    }
    if (stored.empty()) {
        printError("no device is stored in " + path + "; name the device with --port (-p).");
        return std::nullopt;
    }
    return stored;
}

// Compares device nodes rather than the texts, so two names of one node count as the same device.
// Without this check two upload threads would work on one device at once. Returns the second name
// as it was given.
std::optional<std::string> deviceNamedTwice(const std::vector<std::string>& devices) {
    std::set<std::string> seen;
    for (const std::string& device : devices) {
        if (!seen.insert(ports::deviceNodeOf(device)).second) {
            return device;
        }
    }
    return std::nullopt;
}

} // namespace

// Gives nothing when the file cannot be read or is too large, with the reason already printed. The
// identity is worked out only after a complete load, from the buffer and the size that loadImage
// filled in.
std::optional<LoadedImage> loadImageFile(const std::string& path) {
    LoadedImage image{std::make_unique<firmware::FileBufferArray>(), 0, path, {}};
    try {
        const firmware::ImageLoad load = firmware::loadImage(path, *image.buffer, image.fileSize);
        // An oversized file comes back as an outcome, not as an exception, so it needs its own
        // branch beside the catch.
        if (load.outcome == firmware::LoadOutcome::TooLarge) {
            printError(path + ": " + firmware::tooLargeReport(load.fileBytes));
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        printError(error.what());
        return std::nullopt;
    }
    image.identity = firmware::identifyImage(*image.buffer, image.fileSize, path);
    return image;
}

bool isExpectedImage(const LoadedImage& image, const std::string& expectedSha256) {
    // The comparison is on text, so the expected hash is lowered first: "AB12" has to match
    // "ab12". An empty one means no hash was asked for, and any image passes.
    std::string expected = expectedSha256;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (expected.empty() || expected == image.identity.sha256) {
        return true;
    }
    printError(image.path + ": the image's SHA-256 is " + image.identity.sha256 +
               ", not the expected " + expected + "; no device was touched.");
    return false;
}

// Left-out updates and a failed write are separate conditions, and both may be reported for one
// output.
void reportLostOutput(const OutputQueue& out, const char* name) {
    if (out.droppedCount() > 0) {
        printError(std::to_string(out.droppedCount()) + " progress updates were left out while " +
                   name + " lagged.");
    }
    if (out.error() != 0) {
        printError(std::string(name) + " was lost: " + std::strerror(out.error()) +
                   "; the exit code still tells how each device ended.");
    }
}

void finishOutputs(OutputQueue& human, OutputQueue* records, RecordLog* log, bool json) {
    // Each queue is finished before its counters are read, so that they cover what was still
    // waiting. Problems found here are only printed; the exit code of the run is not changed.
    human.finish();
    reportLostOutput(human, json ? "standard error" : "standard output");
    if (records != nullptr) {
        records->finish();
        reportLostOutput(*records, "standard output");
    }
    if (log != nullptr) {
        if (const std::string logError = log->error(); !logError.empty()) {
            printError("the record log is incomplete: " + logError);
        }
    }
}

std::uint32_t millisecondsOf(double seconds) {
    // Rounds up, so a tiny non-zero time does not become 0: 0.0004 s gives 1 ms, and 2.5 s gives
    // 2500 ms. The argument must not be negative and must stay below about 4.29 million seconds,
    // or the result does not fit 32 bits.
    return static_cast<std::uint32_t>(std::ceil(seconds * 1000.0));
}

namespace {

/// What the run reads or writes besides its trace and record log: the devices, the image, and
/// the settings file, which it reads for the stored device and the window keeps.
std::vector<std::string> filesOfRun(const UploadOptions& options,
                                    const std::vector<std::string>& devices) {
    // The devices are expected in resolved form, as upload passes them after resolvePortTexts.
    std::vector<std::string> files = devices;
    files.push_back(options.image);
    files.push_back(settings::userSettingsFilePath());
    return files;
}

std::vector<DeviceOutcome> uploadToAll(const std::vector<std::string>& devices,
                                       const LoadedImage& image, const UploadSettings& settings,
                                       const UploadSurroundings& surroundings) {
    // Sized in full before any thread starts: each thread writes its own element, so no lock is
    // needed and nothing is moved while they run.
    std::vector<DeviceOutcome> outcomes(devices.size());
    std::vector<std::thread> uploads;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        // The index is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which holds because all threads are joined before this function
        // returns.
        uploads.emplace_back(
            [&, i] { outcomes[i] = uploadToDevice(devices[i], i, image, settings, surroundings); });
    }
    for (std::thread& upload : uploads) {
        upload.join();
    }
    return outcomes;
}

std::string summaryTable(const std::vector<std::string>& devices,
                         const std::vector<DeviceOutcome>& outcomes) {
    // The widths start at the headings, so the subtractions in row cannot go below zero. With a
    // longest device name of 12 characters, "Device" is followed by 12 - 6 + 2 = 8 spaces.
    std::size_t deviceWidth = std::string("Device").size();
    std::size_t outcomeWidth = std::string("Outcome").size();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        deviceWidth = std::max(deviceWidth, devices[i].size());
        outcomeWidth = std::max(outcomeWidth, outcomes[i].summary.size());
    }
    std::string table;
    const auto row = [&](const std::string& device, const std::string& outcome,
                         const std::string& time) {
        table += device + std::string(deviceWidth - device.size() + 2, ' ') + outcome +
                 std::string(outcomeWidth - outcome.size() + 2, ' ') + time + "\n";
    };
    row("Device", "Outcome", "Time");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        row(devices[i], outcomes[i].summary, clockText(outcomes[i].duration));
    }
    return table;
}

/// Tells what each device came to and returns the highest exit code among them. The details
/// go to standard error: straight there, or through human when that is where it writes.
int report(const std::vector<std::string>& devices, const std::vector<DeviceOutcome>& outcomes,
           OutputQueue& human, bool humanOnStandardError) {
    // The highest code wins, so the numeric order of the exit codes decides which of several
    // outcomes a script sees.
    int code = kUpdated;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        for (const std::string& detail : outcomes[i].details) {
            // When the queue itself writes standard error, going through it keeps the details in
            // order with the lines already waiting there.
            if (humanOnStandardError) {
                human.put(devices[i] + ": " + detail + "\n");
            } else {
                std::fprintf(stderr, "%s: %s\n", devices[i].c_str(), detail.c_str());
            }
        }
        code = std::max(code, static_cast<int>(outcomes[i].code));
    }
    if (devices.size() > 1) {
        human.put(summaryTable(devices, outcomes));
    } else {
        // Needs at least one device; upload sees to that by falling back to the stored one or
        // returning early.
        human.put(devices[0] + ": " + outcomes[0].summary + " (" + clockText(outcomes[0].duration) +
                  ")\n");
    }
    return code;
}

/// The calibration command line without its CR.
std::string_view commandText(calibration::Channel channel, calibration::ReferencePoint point) {
    // Drops the CR at the end, which would otherwise send a terminal's cursor back to the start of
    // the line in the middle of a message.
    std::string_view line = calibration::commandLine(channel, point);
    line.remove_suffix(1);
    return line;
}

// ---- Ports ---------------------------------------------------------------------------------

// A device's notices come in a burst, and its by-id links a moment after its node.
constexpr int kSettleMs = 250;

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
        // Starts below the headings, so a column in which no port has a value keeps width 0 and is
        // skipped when printing. Only a column with data is then widened to its heading.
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
                // Each width is at least that of its longest cell, so resize pads here and does
                // not cut.
                cell.resize(widths[column], ' ');
                line += (line.empty() ? "" : "  ") + cell;
            }
        }
        // Removes the padding after the last cell. For a line of blanks alone, find_last_not_of
        // gives npos, and npos + 1 wraps to 0, which clears the line.
        line.erase(line.find_last_not_of(' ') + 1);
        std::printf("%s\n", line.c_str());
    }
}

/// JSON when asked; columns with a heading for a person at a terminal; one path a line for a
/// script.
void printPorts(const std::vector<ports::PortInfo>& ports, bool json) {
    // JSON is written for an empty list too, so a script gets a document to parse. With no ports,
    // a terminal gets no bare heading, since that case falls through to the loop, which prints
    // nothing.
    if (json) {
        const std::string text = portListJson(ports);
        std::fwrite(text.data(), 1, text.size(), stdout);
    } else if (isTerminal(kStandardOutput) && !ports.empty()) {
        printPortTable(ports);
    } else {
        for (const ports::PortInfo& port : ports) {
            std::printf("%s\n", port.path.c_str());
        }
    }
    std::fflush(stdout);
}

/// The ports of now that were not listed before, each device once.
std::vector<ports::PortInfo> portsAdded(const std::vector<ports::PortInfo>& before,
                                        const std::vector<ports::PortInfo>& now) {
    std::vector<ports::PortInfo> added;
    const auto hasNode = [](const std::vector<ports::PortInfo>& ports, const std::string& node) {
        return std::any_of(ports.begin(), ports.end(),
                           [&](const ports::PortInfo& port) { return port.node == node; });
    };
    // Looks in added as well as in before, because one node may be listed under several paths; the
    // first entry is kept.
    for (const ports::PortInfo& port : now) {
        if (!hasNode(before, port.node) && !hasNode(added, port.node)) {
            added.push_back(port);
        }
    }
    return added;
}

/// Lists the devices that appear from now on, once one has; 130 on Ctrl-C.
int waitForNewPorts(bool json) {
    // The watch is set up before the first listing below, so a device that arrives after that
    // listing is not missed.
    const std::unique_ptr<ports::PortWatch> watch =
        ports::watchSerialDevices(ports::kSystemDeviceFolder);
    if (!watch) {
        printError("this system gives no notice of devices that come and go, so --wait cannot "
                   "wait for one.");
        return kPortError;
    }
    waits::StopSignal stop;
    const StopOnSignals stopOnSignals(stop);
    std::vector<ports::PortInfo> before = presentPorts();
    while (!stop.raised()) {
        // False sends control back to the loop condition, which ends the wait once the stop signal
        // is raised.
        if (!waitForWatchOrStop(*watch, stop, -1)) {
            continue;
        }
        // Each further notice starts the 250 ms again, so the ports are listed only after a quiet
        // spell. Notices at 0, 100 and 300 ms put the listing at about 550 ms.
        while (waitForWatchOrStop(*watch, stop, kSettleMs)) {
        }
        const std::vector<ports::PortInfo> now = presentPorts();
        if (const auto added = portsAdded(before, now); !added.empty()) {
            printPorts(added, json);
            return kUpdated;
        }
        before = now; // a device pulled out and plugged in again is new again
    }
    return kInterrupted;
}

/// Whether a network port text is a well-formed address; says why not once, naming the text.
/// Checked before anything is opened: a malformed address is the command line's fault.
bool wellFormedNetAddress(const std::string& text) {
    // Texts that are not network addresses pass here and are judged by devicePathFor.
    if (!net::isNetPortText(text)) {
        return true;
    }
    try {
        // Called only for the exception it throws on a malformed address; the parsed result is
        // dropped.
        net::parseNetAddress(text);
        return true;
    } catch (const serial::EComError& error) {
        printError(error.what());
        return false;
    }
}

/// The device each port text names, in place; prints why and returns the exit code when one
/// names none.
int resolvePortTexts(std::vector<std::string>& texts) {
    // Filled on first demand and then reused, so several texts are matched against one and the
    // same list of ports, and texts that need no list cause none to be made.
    std::optional<std::vector<ports::PortInfo>> present;
    for (std::string& text : texts) {
        if (!wellFormedNetAddress(text)) {
            return kUsage;
        }
        try {
            // Overwrites each text as it goes, so after a refusal the vector may be partly
            // resolved and callers must not go on with it.
            text = ports::devicePathFor(text, [&present] {
                if (!present) {
                    present = presentPorts();
                }
                return *present;
            });
        } catch (const ports::PortChoiceError& error) {
            printError(error.what());
            for (const std::string& line : adviceFor(error, hints::Activity::OpeningPort)) {
                printError(line);
            }
            // A well-formed usb: text that does not lead to one device is a port error, as the
            // outcome depends on what is plugged in. A malformed one, or a refusal of another kind
            // such as auto, counts as a usage error.
            const bool usbNamesNone = error.kind() == ports::PortTextKind::Usb &&
                                      error.refusal() != ports::PortRefusal::Malformed;
            return usbNamesNone ? kPortError : kUsage;
        }
    }
    return kUpdated;
}

/// Opens the file an option names for this run's records (nothing when the option is not
/// given), refusing the files in use and the other record file; false, once said under the
/// option's name, when it cannot.
template <typename File>
bool openRunFile(const char* option, const std::string& path, std::vector<std::string> filesInUse,
                 const std::string& otherRunFile, std::unique_ptr<File>& file) {
    // Succeeds without creating anything, so callers must test the pointer as well as the result.
    if (path.empty()) {
        return true;
    }
    // filesInUse is a copy, so adding the other record file leaves the caller's list as it was for
    // the second call.
    if (!otherRunFile.empty()) {
        filesInUse.push_back(otherRunFile);
    }
    try {
        file = std::make_unique<File>(path, filesInUse);
        return true;
    } catch (const std::exception& error) {
        printError(std::string(option) + ": " + error.what());
        return false;
    }
}

} // namespace

int checkStandardOutput(int code, bool devicesTouched) {
    std::string reason;
    // Flushing comes first, since text still in the buffer may fail only now, with errno telling
    // why. A write that failed earlier shows in ferror alone; its errno may be long overwritten,
    // so no reason is given.
    if (std::fflush(stdout) != 0) {
        reason = std::string(": ") + std::strerror(errno);
    } else if (!std::ferror(stdout)) {
        return code;
    }
    printError("cannot write standard output" + reason);
    // Once devices were worked on, their outcome outranks the lost output and the code stays.
    return devicesTouched ? code : kOutputFailed;
}

int listPorts(const PortsOptions& options) {
    if (options.wait) {
        return waitForNewPorts(options.json);
    }
    const std::vector<ports::PortInfo> ports = presentPorts();
    printPorts(ports, options.json);
    // No ports is still a success. The advice goes to standard error, so it does not mix with a
    // list or JSON that a script reads.
    if (ports.empty()) {
        for (const std::string& line : hints::noSerialDeviceAdvice()) {
            printError(line);
        }
    }
    return kUpdated;
}

int upload(const UploadOptions& options) {
    std::vector<std::string> devices = options.ports;
    if (devices.empty()) {
        const std::optional<std::string> stored = storedPort();
        if (!stored) {
            return kUsage;
        }
        devices.push_back(*stored);
    }
    // Resolving comes before the check for duplicates: auto and a plain path, for example, look
    // different until both have become device names.
    if (const int refused = resolvePortTexts(devices); refused != kUpdated) {
        return refused;
    }
    if (const auto twice = deviceNamedTwice(devices)) {
        printError("the device " + *twice + " is named more than once.");
        return kUsage;
    }
    const std::optional<LoadedImage> image = loadImageFile(options.image);
    // The order matters: the image may be dereferenced only once it is known to be there. Both
    // helpers have already printed their reason.
    if (!image || !isExpectedImage(*image, options.expectSha256)) {
        return kImageError;
    }
    // Each of the two files may be neither what the run reads or writes nor the other one.
    const std::vector<std::string> inUse = filesOfRun(options, devices);
    // Declared ahead of the console and the uploads that use them, so they are destroyed after
    // those.
    std::unique_ptr<RecordLog> log;
    std::unique_ptr<TraceLog> trace;
    if (!openRunFile("--log", options.log, inUse, options.trace, log)) {
        return kUsage;
    }
    if (!openRunFile("--trace", options.trace, inUse, options.log, trace)) {
        if (log) {
            log->discard(); // a refused run leaves no file it made
        }
        return kUsage;
    }
    if (trace) {
        // One reading of the clock serves both lines, so they carry the same time in the trace.
        const std::int64_t now = waits::monotonicNs();
        trace->event("image", now, imageText(image->identity));
        trace->event("image", now, sentText(image->identity));
    }

    // With --json, standard output carries the records alone and people read standard error.
    const int humanFd = options.json ? kStandardError : kStandardOutput;
    // The backlog is bounded because progress may be left out when the reader lags. The records
    // queue below gets the largest size there is, in effect no bound.
    OutputQueue human(humanFd, kProgressBacklogBytes);
    std::optional<OutputQueue> records;
    if (options.json) {
        records.emplace(kStandardOutput, std::numeric_limits<std::size_t>::max());
    }
    // The console keeps to the queues made above, so it has to be created after them and go before
    // them.
    Console console(human, chooseOutputMode(options.quiet, humanFd, devices.size()),
                    terminalWidth(humanFd), devices, records ? &*records : nullptr);
    console.say("image " + imageText(image->identity));
    // Signal handling is in place before the first thread starts, and all uploads share this one
    // stop signal.
    waits::StopSignal stop;
    const StopOnSignals stopOnSignals(stop);
    const UploadSettings settings{options.rescue, millisecondsOf(options.wakeTimeoutSeconds)};
    // Blocks until every device has ended. The trace and log pointers are null when their options
    // were not given.
    const std::vector<DeviceOutcome> outcomes = uploadToAll(
        devices, *image, settings, {console, trace.get(), stop, options.json, log.get()});
    // report still puts text into human, so it has to run before finishOutputs closes that queue.
    const int code = report(devices, outcomes, human, options.json);
    finishOutputs(human, records ? &*records : nullptr, log.get(), options.json);
    // Closed after the threads have been joined, so nothing writes to it any more. An incomplete
    // trace is reported but leaves the exit code alone.
    if (trace) {
        if (const std::string traceError = trace->close(); !traceError.empty()) {
            printError("the trace is incomplete: " + traceError);
        }
    }
    return code;
}

namespace {

/// The final record of a calibration.
void emitCalibrationRecord(const CalibrateOptions& options, const std::string& portText,
                           std::string_view line, const std::string& error, bool lineSet,
                           std::chrono::system_clock::time_point start) {
    // The end time is taken here, so this is to be called as soon as the outcome is known.
    const auto end = std::chrono::system_clock::now();
    Json record{{"type", "result"}, {"device", portText}};
    if (const std::optional<std::string> stableName = ports::stableNameOf(portText)) {
        record["stable_name"] = *stableName;
    }
    // Outcome and exit code both follow from whether error is empty, so a caller reporting a
    // failure must pass a text that is not.
    record["outcome"] = error.empty() ? "sent" : "port_error";
    record["exit_code"] = error.empty() ? kUpdated : kPortError;
    record["command"] = std::string(line);
    record["channel"] = options.channel;
    record["ph"] = options.ph;
    // Written only when the settings were refused; a record without this key covers both a line
    // that was set and a port that failed earlier.
    if (!lineSet) {
        record["line_set"] = false;
    }
    if (!error.empty()) {
        record["error"] = error;
    }
    record["start"] = isoTime(start);
    record["end"] = isoTime(end);
    record["seconds"] = secondsBetween(start, end);
    const std::string text = jsonLine(record);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

} // namespace

int calibrate(const CalibrateOptions& options) {
    const auto start = std::chrono::system_clock::now();
    const auto channel =
        options.channel == 1 ? calibration::Channel::One : calibration::Channel::Two;
    const auto point =
        options.ph == 7 ? calibration::ReferencePoint::pH7 : calibration::ReferencePoint::pH9;
    // A vector of one, because resolvePortTexts replaces the texts in place.
    std::vector<std::string> device = {options.port};
    if (options.port.empty()) {
        const std::optional<std::string> stored = storedPort();
        if (!stored) {
            return kUsage;
        }
        device[0] = *stored;
    }
    // Keeps the text as named or stored before it is resolved. The record carries this one, for
    // example usb:VID:PID, while the messages show the device it led to.
    const std::string portText = device[0];
    if (const int refused = resolvePortTexts(device); refused != kUpdated) {
        return refused;
    }
    bool lineSet = true;
    // The port exists only within this block, so it is released before either result is reported.
    // Just EComError is handled; any other exception passes to the caller.
    try {
        ports::DevicePort port(device[0]);
        waits::ClockWaits waits;
        port.SetActive(true);
        // Asked after SetActive and before sending, so the warning precedes any error from the
        // transfer itself.
        lineSet = port.LineSettingsApplied();
        if (!lineSet) {
            std::fprintf(stderr, "%s: %s\n", device[0].c_str(), serial::lineNotSetText().c_str());
        }
        calibration::sendCalibration(port, waits, channel, point);
    } catch (const serial::EComError& error) {
        std::fprintf(stderr, "%s: %s\n", device[0].c_str(), error.what());
        for (const std::string& hint : adviceFor(error, hints::Activity::Calibration)) {
            std::fprintf(stderr, "%s: %s\n", device[0].c_str(), hint.c_str());
        }
        if (options.json) {
            emitCalibrationRecord(options, portText, commandText(channel, point), error.what(),
                                  lineSet, start);
        }
        return kPortError;
    }
    const std::string_view line = commandText(channel, point);
    // Goes to standard error with --json, so that standard output carries the record alone.
    std::fprintf(options.json ? stderr : stdout, "%s: sent %.*s (channel %d, pH %d)\n",
                 device[0].c_str(), static_cast<int>(line.size()), line.data(), options.channel,
                 options.ph);
    if (options.json) {
        emitCalibrationRecord(options, portText, line, {}, lineSet, start);
    }
    return kUpdated;
}

} // namespace cli
