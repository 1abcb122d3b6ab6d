#pragma once

#include "firmware/FirmwareImage.h"
#include "firmware/UploadEvents.h"
#include "serial/ComError.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace serial {
class Port;
class ReceiveText;
} // namespace serial
namespace waits {
class Waits;
}

namespace firmware {

/// How an upload ended.
enum class UploadEnd {
    NothingLoaded, ///< fileSize 0: nothing was done
    NoGo,          ///< no NAK without Rescue mode, or an image of 10 bytes or fewer: no block sent
    Success,       ///< every block acknowledged, EOT sent
    Failure,       ///< a block was not acknowledged; the reset command was sent once more
    WakeTimedOut,  ///< the boot loader did not answer a wake byte within the wake timeout
    PortFailed,    ///< the port failed (UploadResult::portError): the upload went no further
    Stopped,       ///< a wait was cancelled (the window closing, Ctrl-C): it went no further
};

/// What the device was left with when the upload ended.
enum class DeviceLeft {
    Untouched,   ///< nothing was written to it
    NoBlockSent, ///< the reset command or wake bytes went out, no block: its firmware is as it was
    PartOfImage, ///< blocks went out, not every one acknowledged: it may need Rescue mode
    WholeImage,  ///< every block was acknowledged: it has the new firmware
};

/// Everything a front end needs to tell how one upload went; the events told on the way stand
/// beside it.
struct UploadResult {
    UploadEnd end = UploadEnd::NothingLoaded;
    DeviceLeft left = DeviceLeft::Untouched;
    std::int32_t blocksAcknowledged = 0;
    /// Whether the running firmware answered the reset request; empty when none was sent
    /// (Rescue mode, or an upload that ended before it).
    std::optional<bool> resetAnswered;
    /// The block the device did not acknowledge, and its reply (Failure).
    std::optional<events::BlockRefused> refused;
    /// The image was too small to be sent (NoGo).
    std::optional<events::ImageTooSmall> tooSmall;
    /// The port's error (PortFailed).
    std::optional<serial::EComError> portError;
};

/// Everything an upload talks to besides the image.
struct UploadContext {
    serial::Port& port;
    serial::ReceiveText& rx;
    waits::Waits& waits;
    /// Told every step; a front end that tells an upload several ways passes an ObserverChain.
    UploadObserver& observer;
    /// Whether Rescue mode is on; read at the reset request and again at the decision.
    /// An empty function counts as off.
    std::function<bool()> rescueMode = {};
    /// How long the boot loader is woken before the upload gives up; 0 wakes it without limit,
    /// as the window does (there the user ends a hopeless wait by closing it).
    std::uint32_t wakeTimeoutMs = 0;
    /// The fast transfer, the user's choice: the wait after each block's checksum ends the moment
    /// the device's answer is in (Port::readWithin), and lasts no longer than the prescribed
    /// wait and its polls together when none comes; the port is asked for low latency. Every
    /// byte on the wire and every other wait stay as they are.
    bool fastTransfer = false;
};

/// One firmware upload of fileSize bytes from buffer; fileName is the full path (the events name
/// its last component). Tells every step to the context's observer. Writes the SUB filler into
/// buffer behind the image. Holds the port's upload lock from the opening of the port to the end,
/// so another upload on the same device is refused (PortFailed) before it sends anything. A port
/// error (serial::EComError) or a cancelled wait (waits::WaitCancelled) ends it with that
/// result. Throws std::invalid_argument for a fileSize outside 0..kImageLimitBytes before
/// touching anything.
UploadResult runUpload(const UploadContext& ctx, FileBufferArray& buffer, std::int32_t fileSize,
                       const std::string& fileName);

/// Writes the SUB filler into buffer behind an image of fileSize bytes, up to whole blocks, as
/// runUpload does before it sends. Throws std::invalid_argument as runUpload does.
void padToWholeBlocks(FileBufferArray& buffer, std::int32_t fileSize);

/// runUpload for an image whose filler is in place already (padToWholeBlocks): the buffer is
/// only read, so uploads to several devices at once share one image.
UploadResult runUploadOfPadded(const UploadContext& ctx, const FileBufferArray& buffer,
                               std::int32_t fileSize, const std::string& fileName);

} // namespace firmware
