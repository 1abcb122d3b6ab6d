#include "cli/DeviceUpload.h"

#include "cli/Advice.h"
#include "cli/ConsoleDisplays.h"
#include "cli/TracePort.h"
#include "firmware/FirmwareUpload.h"
#include "serial/ClockWaits.h"
#include "serial/ComError.h"
#include "serial/ReceiveText.h"
#include "serial/SerialPort.h"

#include <cstdio>
#include <optional>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

/// kRescueSteps as a sentence of its own.
std::string rescueAdvice() {
    std::string sentence = std::string(kRescueSteps) + ".";
    sentence[0] = 'R';
    return sentence;
}

std::string secondsText(std::uint32_t ms) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

DeviceOutcome outcomeOf(firmware::UploadEnd end, const NarratingMemo& memo,
                        const UploadSettings& settings) {
    switch (end) {
    case firmware::UploadEnd::Success:
        return {kUpdated, "updated", {}, {}};
    case firmware::UploadEnd::Failure: {
        const std::string failureLine = memo.lines().empty() ? "" : memo.lines().front();
        return {kNotAcknowledged,
                "not acknowledged: " + failureLine,
                {failureLine, "The device did not acknowledge a block of the firmware.",
                 rescueAdvice()},
                {}};
    }
    case firmware::UploadEnd::NoGo:
        return {kNoBootLoader,
                "no NAK from the boot loader",
                {"The boot loader did not send its NAK; nothing was written to the device's "
                 "memory.",
                 rescueAdvice()},
                {}};
    case firmware::UploadEnd::WakeTimedOut:
        return {kNoBootLoader,
                "boot loader silent",
                {"The boot loader did not answer within " + secondsText(settings.wakeTimeoutMs) +
                     " s; nothing was written to the device's memory.",
                 rescueAdvice()},
                {}};
    case firmware::UploadEnd::NothingLoaded:
        break;
    }
    return {kImageError, "nothing to send", {"The image is empty."}, {}};
}

DeviceOutcome portErrorOutcome(const serial::EComError& error) {
    std::vector<std::string> details = {error.what()};
    for (std::string& line : adviceFor(error, hints::Activity::Upload)) {
        details.push_back(std::move(line));
    }
    return {kPortError, std::string("port error: ") + error.what(), std::move(details), {}};
}

/// Only a device that was left part-way through the exchange may need Rescue mode.
DeviceOutcome interruptedOutcome(const firmware::UploadReach& reach) {
    if (!reach.anythingWritten) {
        return {kInterrupted,
                "interrupted, nothing sent",
                {"Interrupted before anything was sent: the device is as it was."},
                {}};
    }
    if (reach.imageAcknowledged) {
        return {kInterrupted,
                "interrupted, image sent whole",
                {"Interrupted after the device acknowledged the whole image: it has the new "
                 "firmware."},
                {}};
    }
    return {
        kInterrupted,
        "interrupted",
        {"Interrupted: the device may now need Rescue mode: " + std::string(kRescueSteps) + "."},
        {}};
}

} // namespace

DeviceOutcome uploadToDevice(const std::string& devicePath, std::size_t device,
                             const LoadedImage& image, const UploadSettings& settings,
                             const UploadSurroundings& surroundings) {
    const Clock::time_point start = Clock::now();
    serial::SerialPort serialPort;
    serialPort.SetDeviceName(devicePath);
    serial::useDoserLineSettings(serialPort);
    std::optional<TracingPort> tracingPort;
    if (surroundings.trace != nullptr) {
        tracingPort.emplace(serialPort, *surroundings.trace);
    }
    serial::Port& port = tracingPort ? static_cast<serial::Port&>(*tracingPort) : serialPort;

    serial::ReceiveText rx;
    serial::ClockWaits waits(&surroundings.stop);
    NarratingMemo memo(surroundings.console, device);
    ConsoleProgress progress(surroundings.console, device);
    // The upload writes its filler behind the image: every device gets its own copy.
    auto buffer = std::make_unique<firmware::FileBufferArray>(*image.buffer);
    firmware::UploadContext context{port,
                                    rx,
                                    waits,
                                    memo,
                                    progress,
                                    [&settings] { return settings.rescue; },
                                    settings.wakeTimeoutMs};

    DeviceOutcome outcome;
    try {
        outcome = outcomeOf(firmware::runUpload(context, *buffer, image.fileSize, image.path), memo,
                            settings);
    } catch (const serial::EComError& error) {
        outcome = portErrorOutcome(error);
    } catch (const serial::WaitCancelled&) {
        outcome = interruptedOutcome(context.reach);
    }
    surroundings.console.finish(device, outcome.summary);
    outcome.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return outcome;
}

} // namespace cli
