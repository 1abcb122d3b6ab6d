#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

/// Time on the device's own clock, counted from when it was switched on. The device never reads
/// a clock: whoever drives it says when each byte arrived.
using Time = std::chrono::microseconds;

// Bytes of the exchange with the host.
inline constexpr char kSoh = 0x01;
inline constexpr char kEot = 0x04;
inline constexpr char kAck = 0x06;
inline constexpr char kNak = 0x15;
inline constexpr char kWakeByte = 0x7B;
/// Fills the last block up behind the image.
inline constexpr char kSub = 0x1A;
/// What --garbage-block answers: neither ACK nor NAK, but the 'C' a receiver that wants
/// 16-bit CRC blocks would send.
inline constexpr char kGarbageAnswer = 'C';
/// SOH, block number, its complement, 128 data bytes, checksum.
inline constexpr std::size_t kFrameBytes = 132;
/// A block whose bytes stop for longer than this is dropped, as a receiver's character
/// time-out would, so that an abandoned upload does not swallow the next one's bytes.
inline constexpr Time kCharacterTimeout = std::chrono::seconds(1);
/// The most data one upload can bring: the 2000 blocks of the largest image and one more, as a
/// sender sends that adds a whole block of filler behind it. A block beyond is refused, so that a
/// flood of blocks cannot fill the memory.
inline constexpr std::size_t kUploadCapacityBytes = 2001 * 128;

/// How the simulated Doser misbehaves; the defaults make a healthy device. A block is named by
/// its 1-based position in one upload (the count, not the wire number that wraps after 255);
/// 0 names none. The block faults apply to every upload.
struct Faults {
    int nakBlock = 0;         ///< answers this block with NAK although it is intact
    int silentBlock = 0;      ///< leaves this block unanswered
    int garbageBlock = 0;     ///< answers this block with kGarbageAnswer
    int unplugAfterBlock = 0; ///< pulls the cable as soon as this block has arrived
    /// The firmware is dead: the device runs only its boot loader, as after a failed upload,
    /// until an upload ends with EOT.
    bool noFirmware = false;
    /// Counting the wake bytes in a row, answers only the Nth and later ones, as when the user
    /// presses the reset switch late: the press starts the boot loader whatever ran before.
    /// 0: the boot loader answers every wake byte, a running firmware none.
    int wakeAfter = 0;
    /// How long after a block's last byte its answer is sent.
    std::chrono::milliseconds replyAfter{0};
    /// Bytes sent before the NAK that answers a wake byte.
    std::string noise;
    /// What answers EOT; empty: nothing, as a device that hangs while it saves.
    std::string eotReply = std::string(1, kAck);
};

enum class EventKind {
    CommandLine,   ///< a command line the firmware does not know, or one the boot loader ignored
    Calibration,   ///< #150..#153
    Reset,         ///< #100: the firmware resets into its boot loader
    WakeByte,      ///< a wake byte that goes unanswered
    NakSent,       ///< a wake byte answered: an upload begins
    BlockAccepted, ///< ACK sent
    BlockRefused,  ///< a bad or faulted block: NAK, garbage or silence
    BlockDropped,  ///< an incomplete block given up after kCharacterTimeout
    UploadEnded,   ///< EOT: the received bytes, their count and SHA-256 with the filler and without
                   ///< it, and the answer
    Unplugged,     ///< --unplug-after-block
};

/// One line of the device's transcript.
struct Event {
    Time at;
    EventKind kind;
    std::string text;
};

/// Something the device does at a time: send bytes, or pull its cable.
struct Output {
    enum class Kind { ResetAnswer, WakeAnswer, BlockAnswer, EotAnswer, HangUp };
    Kind kind;
    Time due;
    std::string bytes;
};

/// The Zelmaris Doser as its host sees it on the wire: the running firmware takes command lines
/// and resets into the boot loader on #100; the boot loader answers wake bytes with NAK, checks
/// and acknowledges 128-byte blocks in the XMODEM layout with the 8-bit checksum, and returns to
/// the firmware on EOT. Transport- and clock-free: bytes go in with their arrival time, and what
/// the device sends comes out with the time it is due.
class Doser {
public:
    explicit Doser(Faults faults = {});

    /// Takes bytes the host wrote, all arrived at `at`; times never go back.
    void hear(std::string_view bytes, Time at);

    /// What the device has decided to do since the last call, in the order decided.
    std::vector<Output> takeOutputs();
    /// What happened since the last call, in order.
    std::vector<Event> takeEvents();

    /// The data of every upload that ended with EOT since the last call, filler included, in
    /// order.
    std::vector<std::string> takeUploads();
    bool firmwareRunning() const { return mode_ == Mode::Firmware; }
    bool unplugged() const { return mode_ == Mode::Unplugged; }

private:
    enum class Mode { Firmware, BootLoader, Unplugged };

    void hearByte(char byte, Time at);
    void hearLineByte(char byte, Time at);
    void runCommand(const std::string& command, Time at);
    void hearWakeByte(Time at);
    void finishBlock(Time at);
    /// Why the block in hand is bad, or empty when it is intact.
    std::string blockFault() const;
    void answerBlock(int index, Time at);
    void endUpload(Time at);
    /// How EOT is answered, for the transcript.
    std::string eotAnswerText() const;
    void startUpload();
    void send(Output::Kind kind, Time due, std::string bytes);
    void note(Time at, EventKind kind, std::string text);

    Faults faults_;
    Mode mode_;
    std::string line_;  // the command line being received
    std::string block_; // the block being received, from its SOH on
    Time lastByteAt_{0};
    int wakeBytes_ = 0;    // in a row
    int blocksHeard_ = 0;  // of this upload, bad ones included
    std::string received_; // data of the blocks accepted in this upload
    int blocksAccepted_ = 0;
    std::vector<std::string> uploads_; // not yet taken
    std::vector<Output> outputs_;
    std::vector<Event> events_;
};

/// The bytes a text stands for, where \xHH is any byte and \\ a backslash; for --noise.
/// Throws std::invalid_argument for another escape or a short \x.
std::string decodeByteText(std::string_view text);

/// Bytes as readable text: printable ASCII as it is, anything else as \xHH.
std::string printable(std::string_view bytes);

/// The image inside what an upload delivered: without the trailing SUB bytes of its last
/// 128-byte block, which the host adds as filler. Empty when nothing marks a filler (no block,
/// or a last block that does not end in SUB). An image that itself ends in SUB bytes loses them
/// too: the device cannot tell them from the filler.
std::optional<std::string> withoutFiller(std::string_view received);

} // namespace sim
