#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace firmware {

/// What an upload tells its observer, one value per step, in the order the steps run. Block
/// indexes count from 1 over the whole upload; block numbers are the wire's (255 is followed
/// by 0). Received bytes are as they came, one char per byte.
namespace events {

/// Received bytes as an event carries them: the first of them and how many came in all, so that
/// a flooding device or server swells no event, record or memo line.
struct ReceivedBytes {
    static constexpr std::size_t kExcerptBytes = 64;
    static ReceivedBytes of(std::string_view bytes) {
        return {std::string(bytes.substr(0, kExcerptBytes)), bytes.size()};
    }
    bool empty() const { return count == 0; }
    std::string excerpt;
    std::size_t count = 0;
};

/// The port is open again and claimed for this upload; device is its name. lineSet is false
/// when a serial server would not set the line, so the device runs at the server's settings.
struct PortCycled {
    std::string device;
    bool lineSet = true;
};
/// The reset command line goes out; attempt counts from 1 (at most 5).
struct ResetRequested {
    int attempt;
    std::string device;
};
/// What came back to a reset attempt was looked at: answered when it begins "Resetting...".
/// lastAttempt: no attempt follows, so an unanswered one leaves the reset request unanswered
/// (the upload goes on to wake the boot loader all the same).
struct ResetChecked {
    int attempt;
    bool answered;
    bool lastAttempt = false;
};
/// The reset phase is over (or was left out): the boot loader is woken next. fileName is the
/// last component of the image's path.
struct Announced {
    std::string fileName;
};
/// A wake byte went out and its wait passed; count counts from 1. received is what arrived
/// (anything ends the wake phase).
struct WakeByteSent {
    int count;
    ReceivedBytes received;
};
/// A poll of the NAK wait (1 to 10): what was received by then, and whether it holds the NAK.
struct NakPolled {
    int poll;
    bool nakSeen;
    ReceivedBytes received;
};
/// The NAK wait is over.
struct NakWaitEnded {
    bool nakSeen;
};
/// The upload ends without a block: the image is smaller than the smallest one ever sent.
struct ImageTooSmall {
    std::int32_t fileSize;
    std::int32_t smallestSentBytes;
};
/// The upload ends without a block: no NAK was seen, and Rescue mode is off.
struct NoNak {};
/// The upload ends without a block: the boot loader did not answer within the wake timeout.
struct WakeTimedOut {
    int wakeBytes;
    std::uint32_t timeoutMs;
};
/// The first SOH is out: blockCount blocks of the image and its filler follow.
struct TransferStarted {
    std::int32_t fileSize;
    std::int32_t blockCount;
};
/// A data byte is out; position counts from 0 over the image and its filler.
struct DataByteSent {
    std::int32_t position;
    std::int32_t blockIndex;
};
/// A block's data is out and its checksum goes next; bytesSent counts the filler too.
struct BlockSent {
    std::int32_t blockIndex;
    std::uint8_t blockNumber;
    std::int32_t blockCount;
    std::int32_t bytesSent;
};
struct BlockAcknowledged {
    std::int32_t blockIndex;
    std::uint8_t blockNumber;
};
/// The device answered a block with reply instead of ACK (0: nothing came). The upload ends:
/// the reset command line goes out once more, and the block is not repeated.
struct BlockRefused {
    std::int32_t blockIndex;
    std::uint8_t blockNumber;
    std::uint8_t reply;
};
/// Every block is acknowledged and EOT is out; the device saves the image now.
struct EotSent {};
/// The device's time to save has passed: the upload ended well. Nothing waited for the answer
/// to EOT; eotAnswer is what had come by then (empty: nothing), readError why it could not be
/// read (empty: it could).
struct Finished {
    ReceivedBytes eotAnswer;
    std::string readError;
};

} // namespace events

using UploadEvent = std::variant<events::PortCycled, events::ResetRequested, events::ResetChecked,
                                 events::Announced, events::WakeByteSent, events::NakPolled,
                                 events::NakWaitEnded, events::ImageTooSmall, events::NoNak,
                                 events::WakeTimedOut, events::TransferStarted,
                                 events::DataByteSent, events::BlockSent, events::BlockAcknowledged,
                                 events::BlockRefused, events::EotSent, events::Finished>;

/// Whoever wants to know how an upload goes. Called on the upload's thread, between its steps:
/// the time an observer takes is time on the wire, so it must not wait for anything.
class UploadObserver {
public:
    virtual ~UploadObserver() = default;
    virtual void onEvent(const UploadEvent& event) = 0;
};

/// Tells each event to several observers, in the order given: a window's memo first, so that
/// whoever comes after it sees the memo as the user does.
class ObserverChain : public UploadObserver {
public:
    ObserverChain(std::initializer_list<std::reference_wrapper<UploadObserver>> observers)
        : observers_(observers) {}
    void onEvent(const UploadEvent& event) override {
        for (UploadObserver& observer : observers_) {
            observer.onEvent(event);
        }
    }

private:
    std::vector<std::reference_wrapper<UploadObserver>> observers_;
};

/// Builds a visitor for std::visit out of lambdas, one per event type (or one for the rest).
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace firmware
