#pragma once

#include "firmware/Displays.h"
#include "firmware/FirmwareImage.h"
#include "firmware/MemoNarration.h"
#include "firmware/UploadEvents.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace serial {
class Port;
class ReceiveText;
} // namespace serial
namespace waits {
class Waits;
}

namespace firmware {

/// How an upload ended. Port errors and cancelled waits end it by exception instead.
enum class UploadEnd {
    NothingLoaded, ///< fileSize 0: nothing was done
    NoGo,          ///< no NAK without Rescue mode, or an image of 10 bytes or fewer: no block sent
    Success,       ///< every block acknowledged, EOT sent
    Failure,       ///< a block was not acknowledged; the reset command was sent once more
    WakeTimedOut,  ///< the boot loader did not answer a wake byte within the wake timeout
};

/// What has reached the device so far, kept up to date while the upload runs, so that a caller
/// whose wait was cancelled can say what is true of the device.
struct UploadReach {
    bool anythingWritten = false;
    /// Every block was acknowledged: the device has the whole image.
    bool imageAcknowledged = false;
};

/// Everything an upload talks to besides the image.
struct UploadContext {
    /// An upload told in a status memo and on a progress bar, as the window shows it.
    UploadContext(serial::Port& port, serial::ReceiveText& rx, waits::Waits& waits,
                  StatusDisplay& memo, ProgressDisplay& progress,
                  std::function<bool()> rescueMode = {}, std::uint32_t wakeTimeoutMs = 0);
    /// An upload told in the memo and on the progress bar, and to also after them.
    UploadContext(serial::Port& port, serial::ReceiveText& rx, waits::Waits& waits,
                  StatusDisplay& memo, ProgressDisplay& progress, UploadObserver& also,
                  std::function<bool()> rescueMode = {}, std::uint32_t wakeTimeoutMs = 0);
    /// An upload told to observer as events.
    UploadContext(serial::Port& port, serial::ReceiveText& rx, waits::Waits& waits,
                  UploadObserver& observer, std::function<bool()> rescueMode = {},
                  std::uint32_t wakeTimeoutMs = 0);
    ~UploadContext();
    UploadContext(const UploadContext&) = delete;
    UploadContext& operator=(const UploadContext&) = delete;

private:
    std::unique_ptr<UploadObserver> narration_; // when told in a memo; before observer

public:
    serial::Port& port;
    serial::ReceiveText& rx;
    waits::Waits& waits;
    UploadObserver& observer;
    /// Whether Rescue mode is on; read at the reset request and again at the decision.
    /// An empty function counts as off.
    std::function<bool()> rescueMode;
    /// How long the boot loader is woken before the upload gives up; 0 wakes it without limit,
    /// as the window does (there the user ends a hopeless wait by closing it).
    std::uint32_t wakeTimeoutMs = 0;
    /// Filled in by the upload.
    UploadReach reach{};
};

/// One firmware upload of fileSize bytes from buffer; fileName is the full path (the events name
/// its last component). Tells every step to the context's observer. Writes the SUB filler into
/// buffer behind the image. Holds the port's upload lock from the opening of the port to the end,
/// so another upload on the same device is refused (EComError) before it sends anything. Throws
/// std::invalid_argument for a fileSize outside 0..kImageLimitBytes before touching anything;
/// lets serial::EComError and waits::WaitCancelled pass: the events told so far stand.
UploadEnd runUpload(UploadContext& ctx, FileBufferArray& buffer, std::int32_t fileSize,
                    const std::string& fileName);

} // namespace firmware
