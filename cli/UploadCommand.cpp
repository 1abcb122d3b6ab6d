// zelmflash-cli upload: one image into the Doser on each device named, all at once.
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/DeviceUpload.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/ImageReading.h"
#include "cli/OutputQueue.h"
#include "cli/PortListFile.h"
#include "cli/PortTexts.h"
#include "cli/RecordLog.h"
#include "cli/Reports.h"
#include "cli/TracePort.h"
#include "cli/UploadRun.h"
#include "ports/PortList.h"
#include "system/Console.h"
#include "system/Wake.h"
#include "text/Visible.h"
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace cli {

namespace {

struct UploadOptions : UploadRunOptions {
    /// Empty: the device stored in the settings file.
    std::vector<std::string> ports;
    /// Empty: no trace.
    std::string trace;
};

/// The most devices one upload writes into at once: each has a thread, a port and a line of its
/// own, and a list that names more is a mistake (or a machine would run out of descriptors
/// first, 1024 by default on Linux), refused before any device is touched.
constexpr std::size_t kMostDevicesAtOnce = 512;

std::optional<std::string> deviceNamedTwice(const std::vector<std::string>& devices) {
    std::set<std::string> seen;
    for (const std::string& device : devices) {
        if (!seen.insert(ports::deviceNodeOf(device)).second) {
            return device;
        }
    }
    return std::nullopt;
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
        printError(std::to_string(portTexts.size()) +
                   " devices are named; one run writes into at "
                   "most " +
                   std::to_string(kMostDevicesAtOnce) +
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
    const std::optional<LoadedImage> image = loadRunImage(options);
    if (!image) {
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
    RunOutputs out(options.json);
    const OutputMode mode = chooseOutputMode(options.quiet, out.humanFd, devices.size());
    Console console(out.human, mode, terminalWidth(out.humanFd), devices, out.records());
    console.say("image " + imageText(image->identity));
    waits::StopSignal stop;
    const sys::StopOnSignals stopOnSignals(stop.wake());
    const UploadSettings settings = uploadSettingsOf(options);
    std::vector<DeviceOutcome> outcomes;
    {
        const sys::ConsoleTitle title(uploadTitle(devices));
        outcomes = uploadToAll(connections, *image, settings,
                               {console, trace.get(), stop, options.json, log.get()});
    }
    const int code =
        report(devices, outcomes, out.human, options.json, mode == OutputMode::Terminal);
    out.finish(log.get());
    if (trace) {
        if (const std::string traceError = trace->close(); !traceError.empty()) {
            printError("the trace is incomplete: " + traceError);
        }
    }
    return code;
}

void declareUpload(CLI::App& upload, UploadOptions& options) {
    upload.description(
        "Write IMAGE (raw bytes, at most 255999) into the Doser on each --port, all at once. "
        "Each upload asks the running firmware to reset into its boot loader, wakes the boot "
        "loader until it answers, waits for its NAK and sends the image in 128-byte blocks, each "
        "acknowledged by the device. The settings file (" +
        std::string(kSystemHelp.settingsFile) + ") is only read.");
    declareImage(upload, options);
    upload
        .add_option("-p,--port", options.ports,
                    "Serial device of a Doser: " + localPortForms() +
                        "; or socket://HOST:PORT or rfc2217://HOST:PORT for one behind a serial "
                        "server. Repeat for several devices at once, at most 512; @FILE names "
                        "the ports FILE lists, one a line (# starts a comment). Default: " +
                        kSystemHelp.storedDevice)
        ->check(notEmpty())
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    const UploadRunHelp help{
        .rescue = "Rescue mode, for a device whose firmware no longer answers: no reset request, "
                  "and the blocks are sent without waiting for the NAK. Start the upload, then "
                  "press the device's reset switch.",
        .wakeTimeout = "Give up when the boot loader has not answered after SECONDS (default: "
                       "60; 0 waits for good, as the window does). After 30 s of silence the "
                       "upload says what to check, the port first when nothing answered the "
                       "reset request either.",
        .quiet = "Print only the outcome",
        .json = "Print JSON Lines on standard output: the events of each upload and its final "
                "record; the human lines go to standard error",
    };
    declareUploadManner(upload, options, help);
    upload
        .add_option("--trace", options.trace,
                    "Record every byte written and read on each port in FILE, for support")
        ->type_name("FILE")
        ->check(notEmpty());
    declareRunOutputs(upload, options, help);
    declareImageReading(upload, options);
    upload.footer(localPortFormsList() + "\n" + kSystemHelp.uploadExample + "\n\n" +
                  exitCodesText(uploadExitCodes("every device updated", "--help"), true));
}

int runUpload(UploadOptions& options) {
    if (!expandPortLists(options.ports)) {
        return kUsage;
    }
    return upload(options);
}

} // namespace

std::unique_ptr<Command> uploadCommand() {
    return makeCommand<UploadOptions>({"upload",
                                       "Write a firmware image into one Doser or several at once.",
                                       declareUpload, runUpload});
}

} // namespace cli
