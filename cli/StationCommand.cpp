// A production line: every Doser that appears on a watched pattern gets the image once per
// connection, several at a time, until Ctrl-C or the count is reached.
#include "cli/Commands.h"
#include "cli/Console.h"
#include "cli/DeviceUpload.h"
#include "cli/ExitCode.h"
#include "cli/HelpText.h"
#include "cli/ImageReading.h"
#include "cli/JsonRecords.h"
#include "cli/OutputQueue.h"
#include "cli/PortListFile.h"
#include "cli/RecordLog.h"
#include "cli/Reports.h"
#include "cli/UploadRun.h"
#include "net/NetAddress.h"
#include "ports/DevicePattern.h"
#include "ports/DeviceWatch.h"
#include "ports/PortChoice.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"
#include "system/Console.h"
#include "system/Wake.h"
#include "waits/StopSignal.h"

#include <algorithm>
#include <deque>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace cli {

namespace {

/// A production line: every Doser that appears on a watched pattern gets the image once.
struct StationOptions : UploadRunOptions {
    /// Device paths with wildcards in their last part ("/dev/ttyUSB*"), or usb:VID:PID[:SERIAL].
    std::vector<std::string> patterns;
    /// 0: no limit; else the watch ends after this many devices were updated.
    int count = 0;
};

using ports::DevicePattern;
using ports::PresentDevice;

/// The nearest part of folder that exists when it is no folder, so that folder can never be.
std::optional<std::string> fileInTheWay(const std::string& folder) {
    std::error_code error;
    for (std::filesystem::path part = folder; !part.empty() && part.has_relative_path();
         part = part.parent_path()) {
        if (std::filesystem::exists(part, error)) {
            if (std::filesystem::is_directory(part, error)) {
                return std::nullopt;
            }
            return part.string();
        }
    }
    return std::nullopt;
}

/// The pattern text names, or nothing once it has said why it names none.
std::optional<DevicePattern> parsePattern(const std::string& text) {
    if (net::isNetPortText(text) || ports::portTextKind(text) == ports::PortTextKind::Auto) {
        printError("station: \"" + text + "\" cannot be watched for devices that come; name " +
                   kSystemHelp.watchablePattern + ", or usb:VID:PID[:SERIAL].");
        return std::nullopt;
    }
    const DevicePattern pattern = ports::devicePatternOf(text);
    if (pattern.usb) {
        try {
            ports::devicesWithUsbIdentity(text, {});
        } catch (const ports::PortChoiceError& error) {
            printError(error.what());
            return std::nullopt;
        }
        return pattern;
    }
    if (pattern.mask.empty() || pattern.folder.find_first_of("*?") != std::string::npos) {
        printError("station: \"" + text +
                   "\" must end in a device's name, in which * and ? "
                   "may stand for any characters; the folder is named as it is.");
        return std::nullopt;
    }
    // A folder that does not exist yet is watched for: /dev/serial/by-id/ comes with the first
    // adapter that has a serial number. One under a file never comes.
    if (const std::optional<std::string> file = fileInTheWay(pattern.folder)) {
        printError("station: " + *file + " of \"" + text + "\" is no folder.");
        return std::nullopt;
    }
    return pattern;
}

/// The failures a station's summary names: the latest of them, so that a shift's memory stays
/// the same however many fail (the record log keeps them all).
constexpr std::size_t kFailuresNamed = 20;

/// The watch and its uploads: which connection of each device has had its upload, what runs,
/// what came of it. What it keeps is the devices present and in hand and the counts, never a
/// line per device flashed, so that it runs a whole shift in the same memory.
class Station {
public:
    Station(const StationOptions& options, const LoadedImage& image, Console& console,
            RecordLog* log, const waits::StopSignal& uploadStop)
        : options_(options), image_(image), console_(console),
          settings_(uploadSettingsOf(options)), surroundings_{console,      nullptr, uploadStop,
                                                              options.json, log,     true} {}

    ~Station() { joinAll(); }
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    /// Starts an upload for each device connected since it was last looked at.
    void lookAtDevices(const std::vector<DevicePattern>& patterns, ports::DeviceWatch& watch);
    /// Whether --count devices have been updated.
    bool countReached();
    std::size_t running();
    void joinAll();
    /// The highest exit code of the devices', 0 when none failed.
    int highestCode();
    /// What came of the run: the tally, and the devices that failed with their outcome.
    std::string summary();
    Json summaryRecord(int code, bool interrupted);

private:
    struct Upload {
        std::thread thread;
        bool done = false;
    };
    struct Failure {
        std::string device;
        std::string summary;
    };

    void upload(const PresentDevice& device, std::size_t line, Upload& self,
                ports::DeviceWatch& watch);
    void count(const std::string& device, const DeviceOutcome& outcome);
    /// Joins the threads of the uploads that have ended.
    void reapFinished();
    std::string tally() const;

    const StationOptions& options_;
    const LoadedImage& image_;
    Console& console_;
    const UploadSettings settings_;
    const UploadSurroundings surroundings_;

    std::mutex mutex_;
    /// Each device node present, with the connection whose upload has begun.
    std::map<std::string, std::string> connections_;
    std::set<std::string> busy_; ///< nodes with an upload in hand
    std::list<Upload> uploads_;
    std::size_t flashed_ = 0;
    std::size_t failed_ = 0;
    std::size_t skipped_ = 0;
    int highest_ = kUpdated;
    std::deque<Failure> failures_; ///< the latest kFailuresNamed
};

std::string Station::tally() const {
    return "Flashed " + std::to_string(flashed_) + "  Failed " + std::to_string(failed_) +
           "  Running " + std::to_string(busy_.size());
}

bool Station::countReached() {
    std::lock_guard lock(mutex_);
    return options_.count > 0 && flashed_ >= static_cast<std::size_t>(options_.count);
}

std::size_t Station::running() {
    std::lock_guard lock(mutex_);
    return busy_.size();
}

void Station::lookAtDevices(const std::vector<DevicePattern>& patterns, ports::DeviceWatch& watch) {
    const std::vector<PresentDevice> present = ports::presentDevices(patterns);
    std::lock_guard lock(mutex_);
    reapFinished();
    std::map<std::string, std::string> connections;
    for (const PresentDevice& device : present) {
        const std::string key = ports::connectionKey(device.path);
        const auto known = connections_.find(device.node);
        const bool seen = known != connections_.end() && known->second == key;
        // With --count, no more uploads start than can still be needed; a device left waiting
        // is taken when one that runs fails.
        const bool enough = options_.count > 0 &&
                            flashed_ + busy_.size() >= static_cast<std::size_t>(options_.count);
        if (key.empty() || seen || busy_.count(device.node) > 0 || enough) {
            if (seen) {
                connections.insert(*known);
            }
            continue;
        }
        connections[device.node] = key;
        busy_.insert(device.node);
        const std::size_t line = console_.addDevice(device.path);
        Upload& started = uploads_.emplace_back();
        started.thread = std::thread(
            [this, device, line, &started, &watch] { upload(device, line, started, watch); });
    }
    connections_ = std::move(connections);
    console_.showTally(tally());
}

void Station::upload(const PresentDevice& device, std::size_t line, Upload& self,
                     ports::DeviceWatch& watch) {
    const DeviceOutcome outcome =
        uploadToDevice({device.path, device.path}, line, image_, settings_, surroundings_);
    for (const std::string& detail : outcome.details) {
        console_.narrate(line, detail);
    }
    console_.letGo(line);
    std::lock_guard lock(mutex_);
    busy_.erase(device.node);
    count(device.path, outcome);
    self.done = true;
    console_.showTally(tally());
    watch.wake();
}

void Station::count(const std::string& device, const DeviceOutcome& outcome) {
    if (outcome.skipped) {
        ++skipped_;
    } else if (outcome.code == kUpdated) {
        ++flashed_;
    } else {
        ++failed_;
        highest_ = std::max(highest_, static_cast<int>(outcome.code));
        failures_.push_back({device, outcome.summary});
        if (failures_.size() > kFailuresNamed) {
            failures_.pop_front();
        }
    }
}

void Station::reapFinished() {
    for (auto it = uploads_.begin(); it != uploads_.end();) {
        if (it->done) {
            it->thread.join(); // its last step is done: the join is at once
            it = uploads_.erase(it);
        } else {
            ++it;
        }
    }
}

void Station::joinAll() {
    std::list<Upload> uploads;
    {
        std::lock_guard lock(mutex_);
        uploads.splice(uploads.end(), uploads_);
    }
    for (Upload& upload : uploads) {
        upload.thread.join();
    }
}

int Station::highestCode() {
    std::lock_guard lock(mutex_);
    return highest_;
}

std::string Station::summary() {
    std::lock_guard lock(mutex_);
    std::string text = "Station stopped: " + std::to_string(flashed_) + " flashed, " +
                       std::to_string(failed_) + " failed" +
                       (skipped_ > 0 ? ", " + std::to_string(skipped_) + " skipped" : "") + ".\n";
    if (failed_ > failures_.size()) {
        text += "  The last " + std::to_string(failures_.size()) + " failures:\n";
    }
    std::size_t width = 0;
    for (const Failure& failure : failures_) {
        width = std::max(width, failure.device.size());
    }
    for (const Failure& failure : failures_) {
        text += "  " + failure.device + std::string(width - failure.device.size() + 2, ' ') +
                failure.summary + "\n";
    }
    return text;
}

Json Station::summaryRecord(int code, bool interrupted) {
    std::lock_guard lock(mutex_);
    return Json{{"type", "station"},
                {"flashed", flashed_},
                {"failed", failed_},
                {"skipped", skipped_},
                {"stopped_by", interrupted ? "interrupt" : "count"},
                {"exit_code", code}};
}

std::optional<std::vector<DevicePattern>> parsePatterns(const std::vector<std::string>& texts) {
    std::vector<DevicePattern> patterns;
    for (const std::string& text : texts) {
        std::optional<DevicePattern> pattern = parsePattern(text);
        if (!pattern) {
            return std::nullopt;
        }
        patterns.push_back(std::move(*pattern));
    }
    return patterns;
}

std::string patternList(const std::vector<std::string>& texts) {
    std::string list;
    for (const std::string& text : texts) {
        list += (list.empty() ? "" : ", ") + text;
    }
    return list;
}

/// Names the folders that do not exist yet: the station waits for them to be made.
void sayFoldersToCome(Console& console, const std::vector<DevicePattern>& patterns) {
    std::set<std::string> named;
    for (const DevicePattern& pattern : patterns) {
        std::error_code error;
        if (!pattern.folder.empty() && !std::filesystem::is_directory(pattern.folder, error) &&
            named.insert(pattern.folder).second) {
            console.say("The folder " + pattern.folder +
                        " does not exist yet; its devices are flashed once it is made.");
        }
    }
}

/// Watches until stop is raised or the count is reached; true when the count ended it.
bool watchAndUpload(Station& station, const std::vector<DevicePattern>& patterns,
                    ports::DeviceWatch& watch, waits::StopSignal& watchStop) {
    while (!watchStop.raised()) {
        station.lookAtDevices(patterns, watch);
        if (station.countReached()) {
            // Later Ctrl-Cs go straight to the uploads that still run.
            watchStop.raise();
            return true;
        }
        watch.wait(watchStop);
    }
    return false;
}

int station(const StationOptions& options) {
    if (imageReadingRefused(options.base, options.raw)) {
        return kUsage;
    }
    const std::optional<std::vector<DevicePattern>> patterns = parsePatterns(options.patterns);
    if (!patterns) {
        return kUsage;
    }
    const std::optional<LoadedImage> image = loadRunImage(options);
    if (!image) {
        return kImageError;
    }
    std::unique_ptr<RecordLog> log;
    if (!openRunFile("--log", options.log, filesOfRun(options, {}), {}, log)) {
        return kUsage;
    }

    RunOutputs out(options.json);
    // Room for the tally and a few devices at once; a shorter terminal gets plain lines.
    constexpr std::size_t kLiveLinesRoom = 4;
    Console console(out.human, chooseOutputMode(options.quiet, out.humanFd, kLiveLinesRoom),
                    terminalWidth(out.humanFd), {}, out.records());
    console.followArrivals();
    console.say("image " + imageText(image->identity));
    console.say("Watching " + patternList(options.patterns) +
                "; each Doser that appears is flashed once. Ctrl-C stops.");
    sayFoldersToCome(console, *patterns);

    waits::StopSignal watchStop;
    waits::StopSignal uploadStop;
    const sys::StopOnSignals stopOnSignals(watchStop.wake(), uploadStop.wake());
    // Each upload wakes the watch as it ends, also those that end after the watching: the watch
    // outlives the station's threads.
    ports::DeviceWatch watch(ports::watchedFolders(*patterns));
    Station station(options, *image, console, log.get(), uploadStop);
    const bool countReached = watchAndUpload(station, *patterns, watch, watchStop);
    if (const std::size_t running = station.running(); running > 0) {
        console.say(std::string(countReached ? "Count reached" : "Stopped watching") +
                    "; waiting for the " + std::to_string(running) +
                    " uploads that run. Ctrl-C interrupts them.");
    }
    station.joinAll();

    const int highest = station.highestCode();
    // Stopped before the count with nothing failed: the shell's code for an interrupt, so that
    // a script can tell an ended shift from a finished batch.
    const int code = !countReached && highest == kUpdated ? kInterrupted : highest;
    const std::string summary = station.summary();
    console.endLiveLines(); // the summary is the last thing on the screen
    if (options.quiet) {
        out.human.put(summary);
    } else {
        console.say(summary.substr(0, summary.size() - 1));
    }
    if (OutputQueue* records = out.records()) {
        records->put(jsonLine(station.summaryRecord(code, !countReached)));
    }
    out.finish(log.get());
    return code;
}

void declareStation(CLI::App& station, StationOptions& options) {
    station.description(
        "A production line: watch the devices that the patterns of -p name and write IMAGE "
        "into every Doser that appears there, once while it stays connected; unplugged and "
        "plugged in again, it is written again. Several devices are written at once. On a "
        "terminal a tally (flashed, failed, running) heads a live line per device; elsewhere "
        "plain lines. Ends on Ctrl-C or after --count updated devices, with a summary.");
    declareImage(station, options);
    station
        .add_option("-p,--port", options.patterns,
                    std::string("The devices to watch: ") + kSystemHelp.stationPatterns +
                        "; or usb:VID:PID or usb:VID:PID:SERIAL for the USB serial adapters "
                        "with that identity. Repeat for several patterns; @FILE names the "
                        "patterns FILE lists, one a line (# starts a comment). A device that two "
                        "patterns name is one device")
        ->required()
        ->check(notEmpty())
        ->expected(1)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    station
        .add_option("--count", options.count,
                    "Stop watching once N devices are updated, let the uploads that run finish, "
                    "and end (default: until Ctrl-C)")
        ->type_name("N")
        ->check(CLI::Range(1, std::numeric_limits<int>::max()));
    const UploadRunHelp help{
        .rescue = "Rescue mode for every device: no reset request, and the blocks are sent "
                  "without waiting for the NAK; press each device's reset switch once it is "
                  "plugged in.",
        .wakeTimeout = "Give up on a device whose boot loader has not answered after SECONDS "
                       "(default: 60; 0 waits for good)",
        .quiet = "Print only each device's outcome and the summary",
        .json = "Print JSON Lines on standard output: the events of each upload, its final "
                "record, and at the end a record of type station with the tally; the human "
                "lines go to standard error",
    };
    declareUploadManner(station, options, help);
    declareImageReading(station, options);
    declareRunOutputs(station, options, help);
    const ExitCodeText exitCodes[] = {
        {kUpdated, "--count devices updated, and no upload failed"},
        {kNotAcknowledged,
         "a block was not acknowledged by a device: run it again with --rescue and press its "
         "reset switch; or, for --help, standard output could not be written"},
        {kNoBootLoader, kNoBootLoaderText},
        {kPortError, "a port error: a device could not be opened, written or read"},
        {kImageError, kImageErrorText},
        {kUsage, "a usage error, found before any device is touched (also a pattern that names "
                 "no folder, a network address, or auto)"},
        {kInterrupted, std::string("an upload was interrupted by a second Ctrl-C; or the "
                                   "station was stopped by ") +
                           kSystemHelp.stoppedBy +
                           " before --count was reached and no upload failed"},
    };
    station.footer(std::string(kSystemHelp.stationExample) + "\n\n" +
                   exitCodesText(exitCodes, true));
}

int runStation(StationOptions& options) {
    if (!expandPortLists(options.patterns)) {
        return kUsage;
    }
    return station(options);
}

} // namespace

std::unique_ptr<Command> stationCommand() {
    return makeCommand<StationOptions>(
        {"station", "Watch for Dosers and write a firmware image into each one as it appears.",
         declareStation, runStation});
}

} // namespace cli
