#pragma once

#include "cli/Console.h"
#include "cli/ExitCode.h"
#include "firmware/FirmwareImage.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/ImageIdentity.h"
#include "ports/PortChoice.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace waits {
class StopSignal;
}

namespace cli {

class RecordLog;
class TraceLog;

/// An image read from its file, its filler in place behind it, which the uploads to every device
/// share: they only read it.
struct LoadedImage {
    std::unique_ptr<firmware::FileBufferArray> buffer;
    std::int32_t fileSize = 0;
    std::string path;
    firmware::ImageIdentity identity;
};

struct UploadSettings {
    bool rescue = false;
    /// 0 wakes the boot loader without limit.
    std::uint32_t wakeTimeoutMs = 0;
    /// The fast transfer (firmware::UploadContext::fastTransfer).
    bool fast = false;
};

/// Where a run's uploads report to and what may stop them; trace and log may be null.
struct UploadSurroundings {
    Console& console;
    TraceLog* trace;
    const waits::StopSignal& stop;
    /// Whether standard output carries JSON Lines.
    bool json = false;
    RecordLog* log = nullptr;
    /// Whether a device that proves no terminal, or is gone before it could be opened, is left
    /// out (a watched folder's entry that is no Doser, a plug that bounced) rather than failed.
    bool skipsWhatIsNoDevice = false;
};

/// What one device's upload came to.
struct DeviceOutcome {
    ExitCode code = kUpdated;
    /// The outcome as one word for programs: "updated", "not_acknowledged", ...
    std::string outcome;
    /// The outcome in a few words, for the live line and the summary table.
    std::string summary;
    /// What a person needs to know beyond the summary, which they do not repeat: the system's
    /// error text, what the ending means, the advice. Empty after success.
    std::vector<std::string> details;
    std::chrono::milliseconds duration{};
    /// What the upload returned, which the words above render.
    firmware::UploadResult upload;
    /// Left out: nothing was opened, nothing counts (only where the surroundings skip so).
    bool skipped = false;
    /// Whether it ran as a fast transfer.
    bool fast = false;
};

/// One whole upload to the connection's device, on a port, receive text, waits and displays of
/// its own, so that uploads to several devices can run at once on their own threads. device is
/// the index of its line on the console. Ends with the device's final record on standard output
/// (JSON) and in the record log, when the run has them; one that is skipped ends with a record of
/// type "skipped" there instead.
DeviceOutcome uploadToDevice(const ports::Connection& connection, std::size_t device,
                             const LoadedImage& image, const UploadSettings& settings,
                             const UploadSurroundings& surroundings);

} // namespace cli
