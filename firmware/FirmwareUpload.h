#pragma once

#include "firmware/Displays.h"
#include "firmware/FirmwareImage.h"

#include <cstdint>
#include <functional>
#include <string>

namespace serial {
class Port;
class ReceiveText;
class Waits;
} // namespace serial

namespace firmware {

/// How an upload ended. Port errors and cancelled waits end it by exception instead.
enum class UploadEnd {
    NothingLoaded, ///< fileSize 0: nothing was done
    NoGo,          ///< no NAK without Rescue mode, or an image of 10 bytes or fewer: no block sent
    Success,       ///< every block acknowledged, EOT sent
    Failure,       ///< a block was not acknowledged; the reset command was sent once more
    WakeTimedOut,  ///< the boot loader did not answer a wake byte within the wake timeout
};

/// The status memo's advice after a block was not acknowledged (it begins with a CR).
extern const char* const kFailureAdvice;

/// What has reached the device so far, kept up to date while the upload runs, so that a caller
/// whose wait was cancelled can say what is true of the device.
struct UploadReach {
    bool anythingWritten = false;
    /// Every block was acknowledged: the device has the whole image.
    bool imageAcknowledged = false;
};

/// Everything an upload talks to besides the image.
struct UploadContext {
    serial::Port& port;
    serial::ReceiveText& rx;
    serial::Waits& waits;
    StatusDisplay& memo;
    ProgressDisplay& progress;
    /// Whether Rescue mode is on; read at the reset request and again at the decision.
    /// An empty function counts as off.
    std::function<bool()> rescueMode;
    /// How long the boot loader is woken before the upload gives up; 0 wakes it without limit,
    /// as the window does (there the user ends a hopeless wait by closing it).
    std::uint32_t wakeTimeoutMs = 0;
    /// Filled in by the upload.
    UploadReach reach{};
};

/// One firmware upload of fileSize bytes from buffer; fileName is the full path (the memo shows
/// its last component). Writes the SUB filler into buffer behind the image. Holds the port's
/// upload lock from the opening of the port to the end, so another upload on the same device
/// is refused (EComError) before it sends anything. Throws
/// std::invalid_argument for a fileSize outside 0..kImageLimitBytes before touching anything;
/// lets serial::EComError and serial::WaitCancelled pass, leaving memo and progress as they were.
UploadEnd runUpload(UploadContext& ctx, FileBufferArray& buffer, std::int32_t fileSize,
                    const std::string& fileName);

} // namespace firmware
