#include "cli/DeviceUpload.h"

#include "cli/Advice.h"
#include "cli/ConsoleDisplays.h"
#include "cli/JsonRecords.h"
#include "cli/RecordLog.h"
#include "cli/Reports.h"
#include "cli/TracePort.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/StageTexts.h"
#include "firmware/UploadPolicy.h"
#include "ports/PortFactory.h"
#include "serial/ComError.h"
#include "serial/ReceiveText.h"
#include "system/SystemText.h"
#include "waits/ClockWaits.h"

#include <cstdio>
#include <optional>

namespace cli {

namespace {

using Clock = std::chrono::steady_clock;

/// kRescueSteps as a sentence of its own.
std::string rescueAdvice() {
    std::string sentence = std::string(kRescueSteps) + ".";
    // The first letter is replaced, not converted, so kRescueSteps has to begin with an r;
    // interruptedOutcome puts the same text in mid-sentence.
    sentence[0] = 'R';
    return sentence;
}

/// A Doser model may need the prescribed wait after a block even when it answered sooner.
constexpr char kWithoutFastAdvice[] =
    "This was a fast transfer: try the upload again without --fast, as this Doser may need the "
    "full wait after each block.";

std::string secondsText(std::uint32_t ms) {
    char text[32];
    // %g drops trailing zeros: 10000 ms gives "10" and 1500 ms gives "1.5".
    std::snprintf(text, sizeof text, "%g", ms / 1000.0);
    return text;
}

// Sets only what the kind of ending decides. The error text is added by portErrorOutcome;
// duration, block count, refusal and imageSentWhole by uploadToDevice, whichever way the upload
// ended.
DeviceOutcome ended(ExitCode code, const char* outcome, std::string summary,
                    std::vector<std::string> details) {
    DeviceOutcome result;
    result.code = code;
    result.outcome = outcome;
    result.summary = std::move(summary);
    result.details = std::move(details);
    return result;
}

DeviceOutcome portErrorOutcome(const serial::EComError& error) {
    std::vector<std::string> details = {error.what()};
    for (std::string& line : adviceFor(error, hints::Activity::Upload)) {
        details.push_back(std::move(line));
    }
    // The message comes once, in the details, with its advice: the ending only names it.
    return ended(kPortError, "port_error", "port error", std::move(details));
}

/// Only a device that was left part-way through the exchange may need Rescue mode.
DeviceOutcome interruptedOutcome(firmware::DeviceLeft holds) {
    switch (holds) {
    case firmware::DeviceLeft::Untouched:
        return ended(kInterrupted, "interrupted_before_sending", "interrupted, nothing sent",
                     {"Interrupted before anything was sent: the device is as it was."});
    case firmware::DeviceLeft::WholeImage:
        return ended(kInterrupted, "interrupted_after_image", "interrupted, image sent whole",
                     {"Interrupted after the device acknowledged the whole image: it has the "
                      "new firmware."});
    case firmware::DeviceLeft::NoBlockSent:
    case firmware::DeviceLeft::PartOfImage:
        break;
    }
    return ended(
        kInterrupted, "interrupted", "interrupted",
        {"Interrupted: the device may now need Rescue mode: " + std::string(kRescueSteps) + "."});
}

DeviceOutcome refusedOutcome(const firmware::UploadResult& result, firmware::NextStep next) {
    const std::string failureLine =
        result.refused
            ? firmware::refusedBlockText(result.refused->blockNumber, result.refused->blockIndex,
                                         result.refused->reply)
            : std::string();
    // The failure line comes once, in the details; the ending only names the kind.
    DeviceOutcome outcome = ended(
        kNotAcknowledged, "not_acknowledged", "not acknowledged",
        {failureLine, "The device did not acknowledge a block of the firmware.", rescueAdvice()});
    if (next == firmware::NextStep::RescueModeWithoutFast) {
        outcome.details.push_back(kWithoutFastAdvice);
    }
    return outcome;
}

DeviceOutcome silentOutcome(firmware::NextStep next, const UploadSettings& settings) {
    std::vector<std::string> details = {"The boot loader did not answer within " +
                                        secondsText(settings.wakeTimeoutMs) +
                                        " s; nothing was written to the device's memory."};
    if (next == firmware::NextStep::CheckPortFirst) {
        details.push_back("Nothing answered the reset request either: check that this is "
                          "the Doser's port (zelmflash-cli ports lists them).");
    }
    details.push_back(rescueAdvice());
    return ended(kNoBootLoader, "boot_loader_silent", "boot loader silent", std::move(details));
}

DeviceOutcome outcomeOf(const firmware::UploadResult& result, const UploadSettings& settings) {
    using firmware::Ending;
    const firmware::UploadVerdict verdict = firmware::verdictOf(result, settings.fast);
    switch (verdict.happened) {
    case Ending::Updated:
        return ended(kUpdated, "updated", "updated", {});
    case Ending::BlockRefused:
        return refusedOutcome(result, verdict.next);
    case Ending::ImageTooSmall:
        return ended(kNoBootLoader, "image_too_small", "not sent: image too small",
                     {"Images of fewer than " + std::to_string(result.tooSmall->smallestSentBytes) +
                      " bytes are never sent; nothing was written to the device's memory."});
    case Ending::NoNak:
        return ended(kNoBootLoader, "no_nak", "no NAK from the boot loader",
                     {"The boot loader did not send its NAK; nothing was written to the "
                      "device's memory.",
                      rescueAdvice()});
    case Ending::BootLoaderSilent:
        return silentOutcome(verdict.next, settings);
    case Ending::PortFailed:
        return portErrorOutcome(*result.portError);
    case Ending::Stopped:
        return interruptedOutcome(verdict.holds);
    case Ending::NothingLoaded:
        break;
    }
    return ended(kImageError, "nothing_loaded", "nothing to send", {"The image is empty."});
}

/// Whether the upload ended at the device's opening because it is no terminal, or not there any
/// more: nothing was sent, and there was no Doser to send to.
bool isNoDevice(const firmware::UploadResult& result) {
    if (result.end != firmware::UploadEnd::PortFailed || !result.portError ||
        result.portError->operation != serial::PortOperation::Open) {
        return false;
    }
    switch (sys::errorKind(result.portError->ErrorCode)) {
    case sys::ErrorKind::NotSerialDevice:
    case sys::ErrorKind::NoSuchDevice:
    case sys::ErrorKind::DeviceGone:
        return true;
    default:
        return false;
    }
}

DeviceOutcome skippedOutcome(const serial::EComError& error) {
    const bool gone = sys::errorKind(error.ErrorCode) != sys::ErrorKind::NotSerialDevice;
    DeviceOutcome outcome = ended(
        kUpdated, gone ? "gone" : "not_a_terminal",
        gone ? "skipped: gone before it could be opened" : "skipped: no terminal, so no Doser", {});
    outcome.skipped = true;
    return outcome;
}

} // namespace

DeviceOutcome uploadToDevice(const ports::Connection& connection, std::size_t device,
                             const LoadedImage& image, const UploadSettings& settings,
                             const UploadSurroundings& surroundings) {
    const std::string& devicePath = connection.device;
    const Clock::time_point start = Clock::now();
    const auto startTime = std::chrono::system_clock::now();
    ports::DevicePort devicePort(connection);
    std::optional<TracingPort> tracingPort;
    if (surroundings.trace != nullptr) {
        tracingPort.emplace(devicePort, *surroundings.trace);
    }
    serial::Port& port = tracingPort ? static_cast<serial::Port&>(*tracingPort) : devicePort;

    serial::ReceiveText rx;
    waits::ClockWaits waits(&surroundings.stop);
    DeviceReport report(surroundings.console, device, devicePath, surroundings.json,
                        settings.rescue, waits);
    const firmware::UploadContext context{port,
                                          rx,
                                          waits,
                                          report,
                                          [&settings] { return settings.rescue; },
                                          settings.wakeTimeoutMs,
                                          settings.fast};
    const firmware::UploadResult result =
        firmware::runUploadOfPadded(context, *image.buffer, image.fileSize, image.path);

    if (surroundings.skipsWhatIsNoDevice && isNoDevice(result)) {
        DeviceOutcome outcome = skippedOutcome(*result.portError);
        outcome.upload = result;
        surroundings.console.finish(device, outcome.summary);
        const std::string record =
            jsonLine(skippedRecord(devicePath, outcome.outcome, result.portError->what(),
                                   {startTime, std::chrono::system_clock::now()}));
        if (surroundings.json) {
            surroundings.console.emitRecord(record);
        }
        if (surroundings.log != nullptr) {
            surroundings.log->append(record);
        }
        return outcome;
    }
    DeviceOutcome outcome = outcomeOf(result, settings);
    outcome.upload = result;
    outcome.fast = settings.fast;
    if (outcome.code == kUpdated) {
        surroundings.console.narrate(device, sentText(image.identity));
    }
    surroundings.console.finish(device, outcome.summary);
    outcome.duration = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    const std::string record = jsonLine(uploadRecord(
        devicePath, outcome, image.identity, {startTime, std::chrono::system_clock::now()}));
    if (surroundings.json) {
        surroundings.console.emitRecord(record);
    }
    if (surroundings.log != nullptr) {
        surroundings.log->append(record);
    }
    return outcome;
}

} // namespace cli
