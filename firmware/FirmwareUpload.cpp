#include "firmware/FirmwareUpload.h"

#include "serial/Port.h"
#include "serial/ReceiveText.h"
#include "serial/Waits.h"
#include "text/Translate.h"

#include <QtGlobal>
#include <algorithm>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace firmware {

namespace {

// Bytes of the exchange with the boot loader (XMODEM block layout, 8-bit checksum).
constexpr std::uint8_t SOH = 1;
constexpr std::uint8_t EOT = 4;
constexpr std::uint8_t ACK = 6;
constexpr std::uint8_t NAK = 21;
constexpr std::uint8_t SUB = 26; // filler behind the image
/// Wakes the boot loader; repeated until it answers.
constexpr std::uint8_t kWakeByte = 0x7B;
/// Asks the running firmware to reset into its boot loader.
constexpr std::string_view kResetCommand = "#100\r";
constexpr std::string_view kResetAnswer = "Resetting...";

constexpr std::int32_t kBlockBytes = 128;
constexpr int kResetAttempts = 5;
constexpr int kNakPolls = 10;
constexpr int kReplyPolls = 10;
/// Busy pause before each data byte: the writes themselves do not wait for the line.
constexpr std::uint32_t kDataBytePause = 500;

// Waits, in milliseconds, that give the device time to do its part.
constexpr std::uint32_t kPortSettleMs = 500;
constexpr std::uint32_t kResetAnswerMs = 300;
constexpr std::uint32_t kAfterResetReadMs = 100;
constexpr std::uint32_t kAfterClearMs = 10;
constexpr std::uint32_t kWakeIntervalMs = 100;
constexpr std::uint32_t kNakPollMs = 100;
constexpr std::uint32_t kAfterHeaderByteMs = 10;
constexpr std::uint32_t kReplyWaitMs = 120;
constexpr std::uint32_t kReplyPollMs = 10;
constexpr std::uint32_t kSavingConfigurationMs = 3000;
constexpr std::uint32_t kBeforeResetAfterFailureMs = 200;

} // namespace

const char* const kFailureAdvice = QT_TRANSLATE_NOOP(
    "FirmwareUpload",
    "\rThere is problem with Device firmware upload. Please use \"Rescue mode\" check option, "
    "than push Update button and push Reset switch on device to optional rescue upload process.");

namespace {

/// The file name part of a path, as the memo shows it.
std::string lastComponent(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

/// One upload, its phases in the order they run.
class Upload {
public:
    Upload(UploadContext& ctx, FileBufferArray& buffer, std::int32_t fileSize,
           const std::string& fileName)
        : ctx_(ctx), buffer_(buffer), fileSize_(fileSize), fileName_(fileName) {}

    UploadEnd run() {
        cyclePort();
        const std::int32_t blockCount = padToWholeBlocks();
        ctx_.memo.clear();
        if (!rescueMode()) {
            requestReset();
        }
        announce();
        if (!wakeBootLoader()) {
            return UploadEnd::WakeTimedOut;
        }
        const bool nakSeen = awaitNak();
        ctx_.memo.append(text::translate("FirmwareUpload", "OK"));
        if (!goAhead(nakSeen)) {
            return UploadEnd::NoGo;
        }
        return sendBlocks(blockCount);
    }

private:
    /// Rescue mode sends the image even when no NAK was seen: it is the way out for a device
    /// whose firmware no longer answers and that the user resets by hand.
    bool goAhead(bool nakSeen) const {
        return (nakSeen || rescueMode()) && fileSize_ >= kSmallestSentImageBytes;
    }

    bool rescueMode() const { return ctx_.rescueMode && ctx_.rescueMode(); }

    void send(std::uint8_t byte) {
        ctx_.reach.anythingWritten = true;
        ctx_.port.WriteByte(byte);
    }

    void send(std::string_view bytes) {
        ctx_.reach.anythingWritten = true;
        ctx_.port.WriteAnsiString(bytes);
    }
    void receive() { serial::receiveInto(ctx_.port, ctx_.rx); }

    /// Re-opens the port, so the upload starts with empty queues, and claims the device for
    /// this upload: a second one on the same wire would mix its bytes into these.
    void cyclePort() {
        if (ctx_.port.Active()) {
            ctx_.port.SetActive(false);
        }
        ctx_.waits.Delay(kPortSettleMs);
        if (!ctx_.port.Active()) {
            ctx_.port.SetActive(true);
        }
        lock_.emplace(ctx_.port);
        ctx_.waits.Delay(kPortSettleMs);
    }

    /// Fills the image up to whole blocks with SUB, always at least one byte (a whole block
    /// when the image already ends on a block boundary); returns the number of blocks.
    std::int32_t padToWholeBlocks() {
        const std::int32_t padCount = kBlockBytes - fileSize_ % kBlockBytes;
        const auto imageEnd = buffer_.begin() + fileSize_;
        std::fill(imageEnd, imageEnd + padCount, SUB);
        return (fileSize_ + padCount) / kBlockBytes;
    }

    /// Sends the reset command until the firmware confirms, at most five times. The answer is
    /// looked for at the front of all that was received since the last clear.
    void requestReset() {
        ctx_.memo.addLine(text::fill(
            text::translate("FirmwareUpload", "Sending RESET request to communication port... %1"),
            {ctx_.port.DeviceName()}));
        // The answer must stand at the front: what an earlier exchange left behind (the last
        // upload's ACK) would hide it and make every attempt go out.
        ctx_.rx.clear();
        for (int attempt = 1; attempt <= kResetAttempts; ++attempt) {
            send(kResetCommand);
            ctx_.waits.Delay(kResetAnswerMs);
            receive();
            ctx_.waits.Delay(kAfterResetReadMs);
            ctx_.memo.append(".");
            if (ctx_.rx.startsWith(kResetAnswer)) {
                return;
            }
        }
    }

    void announce() {
        ctx_.rx.clear();
        ctx_.waits.Delay(kAfterClearMs);
        ctx_.memo.clear();
        ctx_.memo.addLine(text::translate("FirmwareUpload", "Device resetted"));
        ctx_.memo.addLine(text::translate("FirmwareUpload", "firmware update in progress..."));
        ctx_.memo.addLine(text::fill(text::translate("FirmwareUpload", "Used file - %1"),
                                     {lastComponent(fileName_)}));
        ctx_.memo.addLine(text::translate("FirmwareUpload", "Please wait..."));
        baseText_ = ctx_.memo.text();
    }

    /// Returns false when the wake timeout passed first. Without a timeout it goes on for good:
    /// in Rescue mode the user resets the device by hand meanwhile.
    bool wakeBootLoader() {
        const std::uint32_t timeoutMs = ctx_.wakeTimeoutMs;
        for (std::uint64_t wokenMs = 0; timeoutMs == 0 || wokenMs < timeoutMs;
             wokenMs += kWakeIntervalMs) {
            send(kWakeByte);
            ctx_.waits.Delay(kWakeIntervalMs);
            receive();
            ctx_.memo.append(".");
            if (!ctx_.rx.empty()) {
                return true;
            }
        }
        return false;
    }

    /// Polls for the boot loader's NAK, starting with the answer that ended the wake phase.
    bool awaitNak() {
        for (int poll = 1; poll <= kNakPolls; ++poll) {
            receive();
            ctx_.waits.Delay(kNakPollMs);
            const bool nakSeen = keepOnlyNak();
            ctx_.memo.append(".");
            if (nakSeen) {
                return true;
            }
        }
        return false;
    }

    /// True when what was received holds a NAK where it counts; anything else is discarded.
    bool keepOnlyNak() {
        if (ctx_.rx.empty()) {
            return false;
        }
        if (nakAmongFirstTwo()) {
            return true;
        }
        ctx_.rx.clear();
        return false;
    }

    /// The boot loader may send one other byte before its NAK; anything later is discarded.
    bool nakAmongFirstTwo() const {
        return ctx_.rx.at(0) == NAK || (ctx_.rx.size() > 1 && ctx_.rx.at(1) == NAK);
    }

    UploadEnd sendBlocks(std::int32_t blockCount) {
        ctx_.rx.clear();
        ctx_.waits.Delay(kAfterClearMs);
        send(SOH);
        ctx_.progress.setMinimum(0);
        ctx_.progress.setMaximum(fileSize_);
        std::uint8_t blockNumber = 1;
        for (std::int32_t blockIndex = 1; blockIndex <= blockCount; ++blockIndex) {
            if (blockIndex > 1) {
                ++blockNumber; // 255 is followed by 0
                send(SOH);
            }
            const std::uint8_t reply = sendBlock(blockNumber, blockIndex);
            if (reply != ACK) {
                fail(blockNumber, blockIndex, reply);
                return UploadEnd::Failure;
            }
        }
        ctx_.reach.imageAcknowledged = true;
        complete();
        return UploadEnd::Success;
    }

    /// Sends the rest of a block whose SOH is written; returns the device's reply (0: none).
    std::uint8_t sendBlock(std::uint8_t blockNumber, std::int32_t blockIndex) {
        send(blockNumber);
        ctx_.waits.Delay(kAfterHeaderByteMs);
        send(static_cast<std::uint8_t>(255 - blockNumber));
        ctx_.waits.Delay(kAfterHeaderByteMs);
        const std::uint8_t checksum = sendData(blockIndex);
        showWrittenCount(blockIndex * kBlockBytes);
        ctx_.rx.clear();
        send(checksum);
        ctx_.waits.Delay(kReplyWaitMs);
        return awaitReply();
    }

    /// Writes the block's 128 data bytes, paced, and returns their sum mod 256.
    std::uint8_t sendData(std::int32_t blockIndex) {
        const std::int32_t first = (blockIndex - 1) * kBlockBytes;
        std::int32_t sum = 0;
        for (std::int32_t position = first; position < first + kBlockBytes; ++position) {
            ctx_.waits.uDelay(kDataBytePause);
            const std::uint8_t byte = buffer_[static_cast<std::size_t>(position)];
            send(byte);
            sum += byte;
            ctx_.progress.setValue(position);
        }
        return static_cast<std::uint8_t>(sum % 256);
    }

    void showWrittenCount(std::int32_t bytes) {
        ctx_.memo.setText(baseText_ + "\r\r" + text::fill(writtenCount_, {std::to_string(bytes)}));
    }

    /// The first byte received within the reply polls, or 0 when none came.
    std::uint8_t awaitReply() {
        for (int poll = 1; poll <= kReplyPolls && ctx_.rx.empty(); ++poll) {
            ctx_.waits.Delay(kReplyPollMs);
            receive();
        }
        return ctx_.rx.empty() ? 0 : ctx_.rx.at(0);
    }

    void complete() {
        send(EOT);
        ctx_.memo.clear();
        ctx_.memo.addLine(text::translate("FirmwareUpload", "Saving configuration..."));
        ctx_.waits.Delay(kSavingConfigurationMs);
        ctx_.memo.addLine("");
        ctx_.memo.addLine("");
        ctx_.memo.addLine(text::translate("FirmwareUpload", "Firmware updated"));
        ctx_.progress.setValue(0);
    }

    /// Reports the unacknowledged block, advises Rescue mode and asks the device, which may
    /// hang in its boot loader, to reset once more. The block is not repeated.
    void fail(std::uint8_t blockNumber, std::int32_t blockIndex, std::uint8_t reply) {
        ctx_.memo.clear();
        ctx_.memo.addLine(text::fill(
            text::translate("FirmwareUpload", "%1 %2 %3 CRC ERROR"),
            {std::to_string(blockNumber), std::to_string(blockIndex), std::to_string(reply)}));
        ctx_.memo.addLine(text::translate("FirmwareUpload", kFailureAdvice));
        ctx_.waits.Delay(kBeforeResetAfterFailureMs);
        send(kResetCommand);
    }

    UploadContext& ctx_;
    FileBufferArray& buffer_;
    const std::int32_t fileSize_;
    const std::string& fileName_;
    std::string baseText_;
    // Once a block: looked up once per upload.
    const std::string writtenCount_ = text::translate("FirmwareUpload", "Write: %1 bytes");
    std::optional<serial::UploadLock> lock_; // released when the upload ends, however it ends
};

} // namespace

UploadEnd runUpload(UploadContext& ctx, FileBufferArray& buffer, std::int32_t fileSize,
                    const std::string& fileName) {
    // Above the limit the filler would run past the end of the buffer.
    if (fileSize < 0 || fileSize > kImageLimitBytes) {
        throw std::invalid_argument("runUpload: image of " + std::to_string(fileSize) +
                                    " bytes is outside 0.." + std::to_string(kImageLimitBytes));
    }
    if (fileSize == 0) {
        return UploadEnd::NothingLoaded;
    }
    return Upload(ctx, buffer, fileSize, fileName).run();
}

} // namespace firmware
