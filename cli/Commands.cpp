#include "cli/Commands.h"

#include "calibration/Calibration.h"
#include "cli/Advice.h"
#include "cli/Console.h"
#include "cli/DeviceUpload.h"
#include "cli/ExitCode.h"
#include "cli/Interrupt.h"
#include "cli/TracePort.h"
#include "firmware/FirmwareImage.h"
#include "serial/ClockWaits.h"
#include "serial/ComError.h"
#include "serial/SerialPort.h"
#include "settings/IniFile.h"
#include "settings/PortList.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace cli {

namespace {

void printError(const std::string& text) {
    std::fprintf(stderr, "zelmflash-cli: %s\n", text.c_str());
}

/// The device the window would use: the settings file's, or the window's default. The file is
/// only read.
std::optional<std::string> storedPort() {
    const char* home = std::getenv("HOME");
    try {
        const settings::IniFile file(settings::settingsFilePath(home));
        return file.ReadString(settings::kSection, settings::kPortKey,
                               settings::kPortDefault);
    } catch (const std::exception& error) {
        printError(error.what());
        for (const std::string& line : adviceFor(error, hints::Activity::SettingsFile)) {
            printError(line);
        }
        printError("Name the device with --port.");
        return std::nullopt;
    }
}

/// The same node under two names (a by-id link and its ttyUSB, say) counts as the same device.
std::string canonicalDevice(const std::string& path) {
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) {
        return path;
    }
    std::string canonical(resolved);
    std::free(resolved);
    return canonical;
}

std::optional<std::string> deviceNamedTwice(const std::vector<std::string>& devices) {
    std::set<std::string> seen;
    for (const std::string& device : devices) {
        if (!seen.insert(canonicalDevice(device)).second) {
            return device;
        }
    }
    return std::nullopt;
}

/// Loads the image as the window's "Open file..." does; prints why when it cannot.
std::optional<LoadedImage> loadImageFile(const std::string& path) {
    LoadedImage image{std::make_unique<firmware::FileBufferArray>(), 0, path};
    try {
        const firmware::ImageLoad load = firmware::loadImage(path, *image.buffer, image.fileSize);
        if (load.outcome == firmware::LoadOutcome::TooLarge) {
            printError(path + ": " + firmware::tooLargeReport(load.fileBytes));
            return std::nullopt;
        }
    } catch (const std::exception& error) {
        printError(error.what());
        return std::nullopt;
    }
    if (image.fileSize == 0) {
        printError(path + ": the image is empty.");
        return std::nullopt;
    }
    return image;
}

OutputMode outputMode(bool quiet) {
    if (quiet) {
        return OutputMode::Quiet;
    }
    return ::isatty(::fileno(stdout)) ? OutputMode::Terminal : OutputMode::Log;
}

std::vector<DeviceOutcome> uploadToAll(const std::vector<std::string>& devices,
                                       const LoadedImage& image, const UploadSettings& settings,
                                       const UploadSurroundings& surroundings) {
    std::vector<DeviceOutcome> outcomes(devices.size());
    std::vector<std::thread> uploads;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        uploads.emplace_back(
            [&, i] { outcomes[i] = uploadToDevice(devices[i], i, image, settings, surroundings); });
    }
    for (std::thread& upload : uploads) {
        upload.join();
    }
    return outcomes;
}

void printSummaryTable(const std::vector<std::string>& devices,
                       const std::vector<DeviceOutcome>& outcomes) {
    std::size_t deviceWidth = std::string("Device").size();
    std::size_t outcomeWidth = std::string("Outcome").size();
    for (std::size_t i = 0; i < devices.size(); ++i) {
        deviceWidth = std::max(deviceWidth, devices[i].size());
        outcomeWidth = std::max(outcomeWidth, outcomes[i].summary.size());
    }
    const auto row = [&](const std::string& device, const std::string& outcome,
                         const std::string& time) {
        std::printf("%-*s  %-*s  %s\n", static_cast<int>(deviceWidth), device.c_str(),
                    static_cast<int>(outcomeWidth), outcome.c_str(), time.c_str());
    };
    row("Device", "Outcome", "Time");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        row(devices[i], outcomes[i].summary, clockText(outcomes[i].duration));
    }
}

/// Prints what each device came to and returns the highest exit code among them.
int report(const std::vector<std::string>& devices, const std::vector<DeviceOutcome>& outcomes) {
    int code = kUpdated;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        for (const std::string& detail : outcomes[i].details) {
            std::fprintf(stderr, "%s: %s\n", devices[i].c_str(), detail.c_str());
        }
        code = std::max(code, static_cast<int>(outcomes[i].code));
    }
    if (devices.size() > 1) {
        printSummaryTable(devices, outcomes);
    } else {
        std::printf("%s: %s (%s)\n", devices[0].c_str(), outcomes[0].summary.c_str(),
                    clockText(outcomes[0].duration).c_str());
    }
    std::fflush(stdout);
    return code;
}

std::uint32_t millisecondsOf(double seconds) {
    return static_cast<std::uint32_t>(std::ceil(seconds * 1000.0));
}

} // namespace

int listPorts() {
    for (const std::string& device : settings::findSerialDevices()) {
        std::printf("%s\n", device.c_str());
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
    if (const auto twice = deviceNamedTwice(devices)) {
        printError("the device " + *twice + " is named more than once.");
        return kUsage;
    }
    const std::optional<LoadedImage> image = loadImageFile(options.image);
    if (!image) {
        return kImageError;
    }
    std::unique_ptr<TraceLog> trace;
    if (!options.trace.empty()) {
        try {
            trace = std::make_unique<TraceLog>(options.trace);
        } catch (const std::exception& error) {
            printError(std::string("--trace: ") + error.what());
            return kUsage;
        }
    }

    Console console(stdout, outputMode(options.quiet), devices);
    serial::StopSignal stop;
    const StopOnSignals stopOnSignals(stop);
    const UploadSettings settings{options.rescue, millisecondsOf(options.wakeTimeoutSeconds)};
    const std::vector<DeviceOutcome> outcomes =
        uploadToAll(devices, *image, settings, {console, trace.get(), stop});
    const int code = report(devices, outcomes);
    if (trace) {
        if (const std::string traceError = trace->close(); !traceError.empty()) {
            printError("the trace is incomplete: " + traceError);
        }
    }
    return code;
}

int calibrate(const CalibrateOptions& options) {
    const auto channel =
        options.channel == 1 ? calibration::Channel::One : calibration::Channel::Two;
    const auto point =
        options.ph == 7 ? calibration::ReferencePoint::pH7 : calibration::ReferencePoint::pH9;
    try {
        serial::SerialPort port;
        port.SetDeviceName(options.port);
        serial::useDoserLineSettings(port);
        port.SetActive(true);
        calibration::sendCalibration(port, channel, point);
    } catch (const serial::EComError& error) {
        std::fprintf(stderr, "%s: %s\n", options.port.c_str(), error.what());
        for (const std::string& line : adviceFor(error, hints::Activity::Calibration)) {
            std::fprintf(stderr, "%s: %s\n", options.port.c_str(), line.c_str());
        }
        return kPortError;
    }
    std::string_view line = calibration::commandLine(channel, point);
    line.remove_suffix(1); // the CR
    std::printf("%s: sent %.*s (channel %d, pH %d)\n", options.port.c_str(),
                static_cast<int>(line.size()), line.data(), options.channel, options.ph);
    return kUpdated;
}

} // namespace cli
