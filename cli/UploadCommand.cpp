// zelmflash-cli upload: one image into the Doser on each device named, all at once.
#include "cli/Commands.h"

#include "cli/Console.h"
#include "cli/DeviceUpload.h"
#include "cli/ExitCode.h"
#include "system/Wake.h"
#include "cli/OutputQueue.h"
#include "cli/RecordLog.h"
#include "cli/Reports.h"
#include "cli/RunParts.h"
#include "system/Console.h"
#include "cli/TracePort.h"
#include "ports/PortList.h"
#include "settings/IniFile.h"
#include "text/Visible.h"
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace cli {

namespace {

std::optional<std::string> deviceNamedTwice(const std::vector<std::string>& devices) {
    std::set<std::string> seen;
    for (const std::string& device : devices) {
        if (!seen.insert(ports::deviceNodeOf(device)).second) {
            return device;
        }
    }
    return std::nullopt;
}

/// What the run reads or writes besides its trace and record log: the devices, the image, and
/// the settings file, which it reads for the stored device and the window keeps.
std::vector<std::string> filesOfRun(const UploadOptions& options,
                                    const std::vector<std::string>& devices) {
    std::vector<std::string> files = devices;
    files.push_back(options.image);
    files.push_back(settings::userSettingsFilePath());
    return files;
}

std::vector<DeviceOutcome> uploadToAll(const std::vector<ports::Connection>& connections,
                                       const LoadedImage& image, const UploadSettings& settings,
                                       const UploadSurroundings& surroundings) {
    std::vector<DeviceOutcome> outcomes(connections.size());
    std::vector<std::thread> uploads;
    for (std::size_t i = 0; i < connections.size(); ++i) {
        uploads.emplace_back([&, i] {
            outcomes[i] = uploadToDevice(connections[i], i, image, settings, surroundings);
        });
    }
    for (std::thread& upload : uploads) {
        upload.join();
    }
    return outcomes;
}

/// Tells what each device came to and returns the highest exit code among them. The details
/// go to standard error: straight there, or through human when that is where it writes. One
/// device's ending is already on its live line when the console draws one (liveLines), so it
/// is said again only where there is none.
int report(const std::vector<std::string>& devices, const std::vector<DeviceOutcome>& outcomes,
           OutputQueue& human, bool humanOnStandardError, bool liveLines) {
    int code = kUpdated;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        const std::string device = text::visible(devices[i]);
        for (const std::string& detail : outcomes[i].details) {
            if (humanOnStandardError) {
                human.put(device + ": " + detail + "\n");
            } else {
                std::fprintf(stderr, "%s: %s\n", device.c_str(), detail.c_str());
            }
        }
        code = std::max(code, static_cast<int>(outcomes[i].code));
    }
    if (devices.size() > 1) {
        human.put(summaryTable(devices, outcomes));
    } else if (!liveLines) {
        human.put(text::visible(devices[0]) + ": " + outcomes[0].summary + " (" +
                  clockText(outcomes[0].duration) + ")\n");
    }
    return code;
}

/// What the console's title says while the uploads run: the program and its devices.
std::string uploadTitle(const std::vector<std::string>& devices) {
    std::string names;
    for (const std::string& device : devices) {
        names += (names.empty() ? "" : ", ") + device;
    }
    return "zelmflash-cli: uploading to " + names;
}

/// Opens the file an option names for this run's records (nothing when the option is not
/// given), refusing the files in use and the other record file; false, once said under the
/// option's name, when it cannot.
template <typename File>
bool openRunFile(const char* option, const std::string& path, std::vector<std::string> filesInUse,
                 const std::string& otherRunFile, std::unique_ptr<File>& file) {
    if (path.empty()) {
        return true;
    }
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

int upload(const UploadOptions& options) {
    std::vector<std::string> portTexts = options.ports;
    if (portTexts.empty()) {
        const std::optional<std::string> stored = storedPort();
        if (!stored) {
            return kUsage;
        }
        portTexts.push_back(*stored);
    }
    if (portTexts.size() > kMostDevicesAtOnce) {
        printError(std::to_string(portTexts.size()) + " devices are named; one run writes into at "
                   "most " + std::to_string(kMostDevicesAtOnce) +
                   " at once. Split the list into several runs.");
        return kUsage;
    }
    std::vector<ports::Connection> connections;
    if (const int refused = resolvePortTexts(portTexts, connections); refused != kDone) {
        return refused;
    }
    std::vector<std::string> devices;
    for (const ports::Connection& connection : connections) {
        devices.push_back(connection.device);
    }
    if (imageReadingRefused(options.base, options.raw)) {
        return kUsage;
    }
    if (const auto twice = deviceNamedTwice(devices)) {
        printError("the device " + text::visible(*twice) + " is named more than once.");
        return kUsage;
    }
    const std::optional<LoadedImage> image = loadImageFile(options.image, options.base, options.raw);
    if (!image || !isExpectedImage(*image, options.expectSha256)) {
        return kImageError;
    }
    // Each of the two files may be neither what the run reads or writes nor the other one.
    const std::vector<std::string> inUse = filesOfRun(options, devices);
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
        const std::int64_t now = waits::monotonicNs();
        trace->event("image", now, imageText(image->identity));
        trace->event("image", now, sentText(image->identity));
    }

    // With --json, standard output carries the records alone and people read standard error.
    const int humanFd = options.json ? sys::kStandardError : sys::kStandardOutput;
    OutputQueue human(humanFd, kProgressBacklogBytes);
    std::optional<OutputQueue> records;
    if (options.json) {
        records.emplace(sys::kStandardOutput, std::numeric_limits<std::size_t>::max());
    }
    const OutputMode mode = chooseOutputMode(options.quiet, humanFd, devices.size());
    Console console(human, mode, terminalWidth(humanFd), devices, records ? &*records : nullptr);
    console.say("image " + imageText(image->identity));
    waits::StopSignal stop;
    const sys::StopOnSignals stopOnSignals(stop.wake());
    const UploadSettings settings{options.rescue, millisecondsOf(options.wakeTimeoutSeconds),
                                  options.fast};
    std::vector<DeviceOutcome> outcomes;
    {
        const sys::ConsoleTitle title(uploadTitle(devices));
        outcomes = uploadToAll(connections, *image, settings,
                               {console, trace.get(), stop, options.json, log.get()});
    }
    const int code = report(devices, outcomes, human, options.json, mode == OutputMode::Terminal);
    finishOutputs(human, records ? &*records : nullptr, log.get(), options.json);
    if (trace) {
        if (const std::string traceError = trace->close(); !traceError.empty()) {
            printError("the trace is incomplete: " + traceError);
        }
    }
    return code;
}

} // namespace cli
