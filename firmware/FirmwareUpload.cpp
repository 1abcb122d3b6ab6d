#include "firmware/FirmwareUpload.h"

#include "serial/ComError.h"
#include "serial/Port.h"
#include "serial/ReceiveText.h"
#include "waits/Waits.h"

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
/// Wakes the boot loader; repeated until it answers.
constexpr std::uint8_t kWakeByte = 0x7B;
/// Asks the running firmware to reset into its boot loader.
constexpr std::string_view kResetCommand = "#100\r";
constexpr std::string_view kResetAnswer = "Resetting...";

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
/// The fast transfer waits for a block's answer as long as the prescribed wait and polls take.
constexpr std::uint32_t kFastReplyDeadlineMs = kReplyWaitMs + kReplyPolls * kReplyPollMs;
constexpr std::uint32_t kSavingConfigurationMs = 3000;
constexpr std::uint32_t kBeforeResetAfterFailureMs = 200;

} // namespace

namespace {

/// One upload, its phases in the order they run.
class Upload {
public:
    Upload(const UploadContext& ctx, const FileBufferArray& buffer, std::int32_t fileSize,
           const std::string& fileName)
        : ctx_(ctx), buffer_(buffer), fileSize_(fileSize), fileName_(fileName) {}

    /// A port error or a cancelled wait ends the exchange where it happens; the result still
    /// says what the device was left with.
    UploadResult run() {
        try {
            result_.end = exchange();
        } catch (const serial::EComError& error) {
            result_.end = UploadEnd::PortFailed;
            result_.portError = error;
        } catch (const waits::WaitCancelled&) {
            result_.end = UploadEnd::Stopped;
        }
        return result_;
    }

private:
    UploadEnd exchange() {
        cyclePort();
        const std::int32_t blockCount = blockCountFor(fileSize_);
        tell(events::PortCycled{ctx_.port.DeviceName(), ctx_.port.lineSettingsApplied()});
        if (!rescueMode()) {
            requestReset();
        }
        announce();
        if (!wakeBootLoader()) {
            return UploadEnd::WakeTimedOut;
        }
        const bool nakSeen = awaitNak();
        tell(events::NakWaitEnded{nakSeen});
        if (!goAhead(nakSeen)) {
            return UploadEnd::NoGo;
        }
        return sendBlocks(blockCount);
    }

    void tell(const UploadEvent& event) { ctx_.observer.onEvent(event); }

    /// Rescue mode sends the image even when no NAK was seen: it is the way out for a device
    /// whose firmware no longer answers and that the user resets by hand.
    bool goAhead(bool nakSeen) {
        if (!nakSeen && !rescueMode()) {
            tell(events::NoNak{});
            return false;
        }
        if (fileSize_ < kSmallestSentImageBytes) {
            result_.tooSmall = events::ImageTooSmall{fileSize_, kSmallestSentImageBytes};
            tell(*result_.tooSmall);
            return false;
        }
        return true;
    }

    bool rescueMode() const { return ctx_.rescueMode && ctx_.rescueMode(); }

    // A write that fails may still have reached the device: it counts as written.
    void send(std::uint8_t byte) {
        leftAtLeast(DeviceLeft::NoBlockSent);
        ctx_.port.WriteByte(byte);
    }

    void send(std::string_view bytes) {
        leftAtLeast(DeviceLeft::NoBlockSent);
        ctx_.port.WriteAnsiString(bytes);
    }

    void leftAtLeast(DeviceLeft left) { result_.left = std::max(result_.left, left); }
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
        if (ctx_.fastTransfer) {
            // A driver that refuses only makes each answer come a little later.
            static_cast<void>(ctx_.port.requestLowLatency());
        }
        ctx_.waits.Delay(kPortSettleMs);
        // A serial server may have ended the new connection meanwhile: restarting, or turning
        // this client away late. The exchange starts on a live one or not at all.
        ctx_.port.renewIfEnded();
    }

    /// Sends the reset command until the firmware confirms, at most five times. The answer is
    /// looked for at the front of all that was received since the last clear.
    void requestReset() {
        const std::string device = ctx_.port.DeviceName();
        // The answer must stand at the front: what an earlier exchange left behind (the last
        // upload's ACK) would hide it and make every attempt go out.
        ctx_.rx.clear();
        for (int attempt = 1; attempt <= kResetAttempts; ++attempt) {
            tell(events::ResetRequested{attempt, device});
            send(kResetCommand);
            ctx_.waits.Delay(kResetAnswerMs);
            receive();
            ctx_.waits.Delay(kAfterResetReadMs);
            const bool answered = ctx_.rx.startsWith(kResetAnswer);
            const bool lastAttempt = answered || attempt == kResetAttempts;
            if (lastAttempt) {
                result_.resetAnswered = answered;
            }
            tell(events::ResetChecked{attempt, answered, lastAttempt});
            if (answered) {
                return;
            }
        }
    }

    void announce() {
        ctx_.rx.clear();
        ctx_.waits.Delay(kAfterClearMs);
        tell(events::Announced{fileNamePart(fileName_)});
    }

    /// Returns false when the wake timeout passed first. Without a timeout it goes on for good:
    /// in Rescue mode the user resets the device by hand meanwhile.
    bool wakeBootLoader() {
        const std::uint32_t timeoutMs = ctx_.wakeTimeoutMs;
        const std::uint32_t startTick = ctx_.waits.TickCount();
        int wakeBytes = 0;
        do {
            send(kWakeByte);
            ctx_.waits.Delay(kWakeIntervalMs);
            receive();
            tell(events::WakeByteSent{++wakeBytes, events::ReceivedBytes::of(ctx_.rx.bytes())});
            if (!ctx_.rx.empty()) {
                return true;
            }
        } while (timeoutMs == 0 || ctx_.waits.TickCount() - startTick < timeoutMs);
        tell(events::WakeTimedOut{wakeBytes, timeoutMs});
        return false;
    }

    /// Polls for the boot loader's NAK, starting with the answer that ended the wake phase.
    bool awaitNak() {
        for (int poll = 1; poll <= kNakPolls; ++poll) {
            receive();
            ctx_.waits.Delay(kNakPollMs);
            events::ReceivedBytes received = events::ReceivedBytes::of(ctx_.rx.bytes());
            const bool nakSeen = keepOnlyNak();
            tell(events::NakPolled{poll, nakSeen, std::move(received)});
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
        leftAtLeast(DeviceLeft::PartOfImage);
        tell(events::TransferStarted{fileSize_, blockCount});
        std::uint8_t blockNumber = 1;
        for (std::int32_t blockIndex = 1; blockIndex <= blockCount; ++blockIndex) {
            if (blockIndex > 1) {
                ++blockNumber; // 255 is followed by 0
                send(SOH);
            }
            const std::uint8_t reply = sendBlock(blockNumber, blockIndex, blockCount);
            if (reply != ACK) {
                fail(blockNumber, blockIndex, reply);
                return UploadEnd::Failure;
            }
            ++result_.blocksAcknowledged;
            tell(events::BlockAcknowledged{blockIndex, blockNumber});
        }
        leftAtLeast(DeviceLeft::WholeImage);
        complete();
        return UploadEnd::Success;
    }

    /// Sends the rest of a block whose SOH is written; returns the device's reply (0: none).
    std::uint8_t sendBlock(std::uint8_t blockNumber, std::int32_t blockIndex,
                           std::int32_t blockCount) {
        send(blockNumber);
        ctx_.waits.Delay(kAfterHeaderByteMs);
        send(static_cast<std::uint8_t>(255 - blockNumber));
        ctx_.waits.Delay(kAfterHeaderByteMs);
        const std::uint8_t checksum = sendData(blockIndex);
        tell(events::BlockSent{blockIndex, blockNumber, blockCount, blockIndex * kBlockBytes});
        ctx_.rx.clear();
        send(checksum);
        if (ctx_.fastTransfer) {
            return awaitReplyAtOnce();
        }
        try {
            ctx_.waits.Delay(kReplyWaitMs);
            return awaitReply();
        } catch (const waits::WaitCancelled&) {
            return replyBeforeStop();
        }
    }

    /// A stop in the reply wait may come after the device has already refused the block: that
    /// refusal is how the upload ended, so what has arrived is read before the stop is taken.
    std::uint8_t replyBeforeStop() {
        receive();
        const std::uint8_t reply = firstReplyByte();
        if (reply == 0 || reply == ACK) {
            throw waits::WaitCancelled();
        }
        return reply;
    }

    /// Writes the block's 128 data bytes, paced, and returns their sum mod 256.
    std::uint8_t sendData(std::int32_t blockIndex) {
        const std::int32_t first = (blockIndex - 1) * kBlockBytes;
        std::int32_t sum = 0;
        std::int64_t previousWriteNs = 0; // the block's first data byte pauses from now
        for (std::int32_t position = first; position < first + kBlockBytes; ++position) {
            ctx_.waits.uDelayAfterWrite(kDataBytePause, previousWriteNs);
            const std::uint8_t byte = buffer_[static_cast<std::size_t>(position)];
            send(byte);
            // The write began at the latest when it returned. An instant read before the call
            // would let a thread held up on its way into the system write the next byte at
            // once, less than the pause after this one.
            previousWriteNs = waits::monotonicNs();
            sum += byte;
            tell(events::DataByteSent{position, blockIndex});
        }
        return static_cast<std::uint8_t>(sum % 256);
    }

    /// The first byte received within the reply polls, or 0 when none came.
    std::uint8_t awaitReply() {
        for (int poll = 1; poll <= kReplyPolls && ctx_.rx.empty(); ++poll) {
            ctx_.waits.Delay(kReplyPollMs);
            receive();
        }
        return firstReplyByte();
    }

    /// The fast transfer's wait: the thread sleeps in the port until the answer arrives. A read
    /// that returns nothing early (a serial server's own commands, say) is followed by another
    /// one for the time that is left.
    std::uint8_t awaitReplyAtOnce() {
        const std::uint32_t startTick = ctx_.waits.TickCount();
        for (;;) {
            const std::uint32_t waited = ctx_.waits.TickCount() - startTick;
            if (!ctx_.rx.empty() || waited >= kFastReplyDeadlineMs) {
                return firstReplyByte();
            }
            ctx_.rx.append(ctx_.port.readWithin(kFastReplyDeadlineMs - waited));
        }
    }

    std::uint8_t firstReplyByte() const { return ctx_.rx.empty() ? 0 : ctx_.rx.at(0); }

    void complete() {
        send(EOT);
        tell(events::EotSent{});
        ctx_.waits.Delay(kSavingConfigurationMs);
        tell(eotAnswer());
    }

    /// Nothing waits for the device's answer to EOT, and nothing depends on it; what has come
    /// by now is only reported, and kept out of the receive text. The upload has succeeded
    /// whatever happens here, so a failing read is reported rather than thrown.
    events::Finished eotAnswer() {
        try {
            return {events::ReceivedBytes::of(ctx_.port.ReadAnsiString()), {}};
        } catch (const serial::EComError& error) {
            return {{}, error.what()};
        }
    }

    /// Reports the unacknowledged block, advises Rescue mode and asks the device, which may
    /// hang in its boot loader, to reset once more. The block is not repeated. The refusal has
    /// happened by then: a stop during the wait before the reset command only leaves that
    /// command out, and the upload still ends as refused.
    void fail(std::uint8_t blockNumber, std::int32_t blockIndex, std::uint8_t reply) {
        result_.refused = events::BlockRefused{blockIndex, blockNumber, reply};
        tell(*result_.refused);
        try {
            ctx_.waits.Delay(kBeforeResetAfterFailureMs);
        } catch (const waits::WaitCancelled&) {
            return;
        }
        send(kResetCommand);
    }

    const UploadContext& ctx_;
    const FileBufferArray& buffer_; // the image and its filler
    const std::int32_t fileSize_;
    const std::string& fileName_;
    UploadResult result_;
    std::optional<serial::UploadLock> lock_; // released when the upload ends, however it ends
};

} // namespace

namespace {

// Above the limit the filler would run past the end of the buffer.
void checkImageSize(std::int32_t fileSize) {
    if (fileSize < 0 || fileSize > kImageLimitBytes) {
        throw std::invalid_argument("runUpload: image of " + std::to_string(fileSize) +
                                    " bytes is outside 0.." + std::to_string(kImageLimitBytes));
    }
}

} // namespace

// Always at least one byte of filler: a whole block when the image already ends on a block
// boundary.
void padToWholeBlocks(FileBufferArray& buffer, std::int32_t fileSize) {
    checkImageSize(fileSize);
    const auto imageEnd = buffer.begin() + fileSize;
    std::fill(imageEnd, imageEnd + fillerBytesFor(fileSize), kFillerByte);
}

UploadResult runUpload(const UploadContext& ctx, FileBufferArray& buffer, std::int32_t fileSize,
                       const std::string& fileName) {
    if (fileSize != 0) { // with nothing loaded nothing at all is touched, the buffer neither
        padToWholeBlocks(buffer, fileSize);
    }
    return runUploadOfPadded(ctx, buffer, fileSize, fileName);
}

UploadResult runUploadOfPadded(const UploadContext& ctx, const FileBufferArray& buffer,
                               std::int32_t fileSize, const std::string& fileName) {
    checkImageSize(fileSize);
    if (fileSize == 0) {
        return {};
    }
    return Upload(ctx, buffer, fileSize, fileName).run();
}

} // namespace firmware
