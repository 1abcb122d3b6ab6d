/*
 * Simulates a device on a serial line without a clock or port of its own: the caller feeds bytes
 * with their arrival times to hear, then fetches the queued answers, events and uploads. What a
 * byte means depends on the mode and on whether a block is open. The firmware reads command lines,
 * and #100 leads into the boot loader, which takes numbered blocks until EOT hands over the upload
 * and returns to the firmware. The faults given at construction alter these steps, and an
 * unplugged device hears nothing more.
 */
#include "sim/Doser.h"

#include "text/Sha256.h"

#include <charconv>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

constexpr std::size_t kDataBytes = 128;
/// A command line longer than this keeps only its end: nothing the firmware knows is longer.
constexpr std::size_t kLineLimit = 256;
constexpr std::string_view kResetCommand = "#100";
constexpr std::string_view kResetAnswer = "Resetting...\r\n";

std::string hex2(unsigned value) {
    constexpr char kDigits[] = "0123456789abcdef";
    return {kDigits[(value >> 4) & 0xF], kDigits[value & 0xF]};
}

/// "channel 1 at pH 7" for #150 .. "channel 2 at pH 9" for #153; empty for other lines.
std::string calibrationOf(const std::string& command) {
    for (int number = 150; number <= 153; ++number) {
        if (command == "#" + std::to_string(number)) {
            const int channel = (number - 150) / 2 + 1;
            const int ph = number % 2 == 0 ? 7 : 9;
            return "channel " + std::to_string(channel) + " at pH " + std::to_string(ph);
        }
    }
    return {};
}

} // namespace

// The mode is chosen from the member, as the parameter has been moved from by then; faults_ must
// therefore be declared before mode_.
Doser::Doser(Faults faults)
    : faults_(std::move(faults)), mode_(faults_.noFirmware ? Mode::BootLoader : Mode::Firmware) {}

void Doser::hear(std::string_view bytes, Time at) {
    for (const char byte : bytes) {
        hearByte(byte, at);
    }
}

std::vector<Output> Doser::takeOutputs() {
    return std::exchange(outputs_, {});
}

std::vector<Event> Doser::takeEvents() {
    return std::exchange(events_, {});
}

std::vector<std::string> Doser::takeUploads() {
    return std::exchange(uploads_, {});
}

void Doser::hearByte(char byte, Time at) {
    if (mode_ == Mode::Unplugged) {
        return;
    }
    // The gap is judged only when the next byte comes, against the time of the one before, so this
    // must run before lastByteAt_ is updated. The late byte is then heard as if no block were
    // open. A dropped block does not count in blocksHeard_.
    if (!block_.empty() && at - lastByteAt_ > kCharacterTimeout) {
        note(at, EventKind::BlockDropped,
             "block " + std::to_string(blocksHeard_ + 1) + " dropped: only " +
                 std::to_string(block_.size()) + " of 132 bytes arrived");
        block_.clear();
    }
    lastByteAt_ = at;
    // Inside a block each byte is content, even one that equals the wake byte, SOH or EOT, so this
    // comes before those are looked for.
    if (!block_.empty()) {
        block_ += byte;
        if (block_.size() == kFrameBytes) {
            finishBlock(at);
        }
        return;
    }
    if (byte == kWakeByte) {
        hearWakeByte(at);
        return;
    }
    wakeBytes_ = 0;
    if (mode_ == Mode::BootLoader && byte == kSoh) {
        block_ = byte;
    } else if (mode_ == Mode::BootLoader && byte == kEot) {
        endUpload(at);
    } else {
        hearLineByte(byte, at);
    }
}

void Doser::hearLineByte(char byte, Time at) {
    if (byte != '\r') {
        line_ += byte;
        if (line_.size() > kLineLimit) {
            line_.erase(0, line_.size() - kLineLimit);
        }
        return;
    }
    const std::string line = std::exchange(line_, {});
    if (mode_ == Mode::BootLoader) {
        note(at, EventKind::CommandLine,
             "command line \"" + printable(line) + "\" ignored: the boot loader runs");
    } else {
        runCommand(line, at);
    }
}

void Doser::runCommand(const std::string& command, Time at) {
    if (command == kResetCommand) {
        note(at, EventKind::Reset, "#100: resetting into the boot loader");
        send(Output::Kind::ResetAnswer, at, std::string(kResetAnswer));
        mode_ = Mode::BootLoader;
        startUpload();
        return;
    }
    const std::string calibration = calibrationOf(command);
    if (!calibration.empty()) {
        note(at, EventKind::Calibration, command + ": calibrate " + calibration);
    } else {
        note(at, EventKind::CommandLine, "command line \"" + printable(command) + "\"");
    }
}

void Doser::hearWakeByte(Time at) {
    const std::string name = "wake byte " + std::to_string(++wakeBytes_);
    // With wakeAfter set the count alone decides, even while the firmware runs, which stands for a
    // press of the reset switch: at 3, the third wake byte in a row is the first answered.
    // Otherwise only the boot loader answers.
    const bool answered =
        faults_.wakeAfter > 0 ? wakeBytes_ >= faults_.wakeAfter : mode_ == Mode::BootLoader;
    if (!answered) {
        note(at, EventKind::WakeByte,
             name + (mode_ == Mode::Firmware ? " ignored: the firmware runs" : " unanswered"));
        return;
    }
    const bool switchPressed = mode_ == Mode::Firmware;
    mode_ = Mode::BootLoader;
    // Each answered wake byte starts the upload afresh and discards the blocks accepted so far.
    startUpload();
    send(Output::Kind::WakeAnswer, at, faults_.noise + kNak);
    note(at, EventKind::NakSent,
         name + (switchPressed ? " after the reset switch" : "") + " answered with " +
             (faults_.noise.empty() ? "" : "\"" + printable(faults_.noise) + "\" and ") + "NAK");
}

void Doser::finishBlock(Time at) {
    // Counts all complete blocks of the upload from 1, refused and repeated ones too. The faults
    // name blocks by this count, not by the number in the frame.
    const int index = ++blocksHeard_;
    const std::string name = "block " + std::to_string(index);
    if (index == faults_.unplugAfterBlock) {
        note(at, EventKind::Unplugged, name + " arrived; the cable is pulled");
        send(Output::Kind::HangUp, at, {});
        mode_ = Mode::Unplugged;
    } else if (const std::string fault = blockFault(); !fault.empty()) {
        note(at, EventKind::BlockRefused, name + " refused with NAK: " + fault);
        send(Output::Kind::BlockAnswer, at + faults_.replyAfter, std::string(1, kNak));
    } else {
        answerBlock(index, at);
    }
    block_.clear();
}

std::string Doser::blockFault() const {
    const auto byteAt = [this](std::size_t i) { return static_cast<unsigned char>(block_[i]); };
    // The number is one byte and wraps: after 255 accepted blocks, 256 & 0xFF makes 0 the next. A
    // repeat of a block already accepted carries the old number and is refused.
    const unsigned expected = static_cast<unsigned>(blocksAccepted_ + 1) & 0xFF;
    if (byteAt(1) != expected) {
        return "block number " + std::to_string(byteAt(1)) + ", expected " +
               std::to_string(expected);
    }
    if (byteAt(1) + byteAt(2) != 255) {
        return "complement " + std::to_string(byteAt(2)) + ", expected " +
               std::to_string(255 - byteAt(1));
    }
    unsigned sum = 0;
    for (std::size_t i = 3; i < 3 + kDataBytes; ++i) {
        sum += byteAt(i);
    }
    // Only the low byte of the sum counts: 128 data bytes of 0xFF add up to 32640, which is
    // 0x7F80, so the checksum must be 0x80.
    if ((sum & 0xFF) != byteAt(kFrameBytes - 1)) {
        return "checksum 0x" + hex2(byteAt(kFrameBytes - 1)) + ", expected 0x" + hex2(sum);
    }
    if (received_.size() + kDataBytes > kUploadCapacityBytes) {
        return "the device holds no more than " + std::to_string(kUploadCapacityBytes) + " bytes";
    }
    return {};
}

void Doser::answerBlock(int index, Time at) {
    const Time due = at + faults_.replyAfter;
    const std::string name = "block " + std::to_string(index);
    // The three faults below leave received_ and blocksAccepted_ alone, so the device still
    // expects the same block number. A repeat has the next index and no longer meets the same
    // fault.
    if (index == faults_.silentBlock) {
        note(at, EventKind::BlockRefused, name + " left unanswered (--silent-block)");
    } else if (index == faults_.garbageBlock) {
        note(at, EventKind::BlockRefused, name + " answered with 'C' (--garbage-block)");
        send(Output::Kind::BlockAnswer, due, std::string(1, kGarbageAnswer));
    } else if (index == faults_.nakBlock) {
        note(at, EventKind::BlockRefused, name + " answered with NAK (--nak-block)");
        send(Output::Kind::BlockAnswer, due, std::string(1, kNak));
    } else {
        received_.append(block_, 3, kDataBytes);
        ++blocksAccepted_;
        note(at, EventKind::BlockAccepted, name + " accepted");
        send(Output::Kind::BlockAnswer, due, std::string(1, kAck));
    }
}

void Doser::endUpload(Time at) {
    std::string text = "EOT: " + std::to_string(received_.size()) + " bytes received in " +
                       std::to_string(blocksAccepted_) +
                       (blocksAccepted_ == 1 ? " block" : " blocks") + ", SHA-256 " +
                       text::sha256Hex(received_) + " (filler included)";
    if (const std::optional<std::string> image = withoutFiller(received_)) {
        text += "; without the filler " + std::to_string(image->size()) + " bytes, SHA-256 " +
                text::sha256Hex(*image);
    }
    note(at, EventKind::UploadEnded, text + "; " + eotAnswerText());
    // The upload goes out with its filler, and an EOT with no block before it yields an empty one.
    // The text above must be built first, as the exchange empties received_.
    uploads_.push_back(std::exchange(received_, {}));
    if (!faults_.eotReply.empty()) {
        send(Output::Kind::EotAnswer, at, faults_.eotReply);
    }
    // Even an EOT left unanswered ends the upload and starts the firmware.
    mode_ = Mode::Firmware;
    startUpload();
}

std::string Doser::eotAnswerText() const {
    if (faults_.eotReply.empty()) {
        return "EOT left unanswered (--silent-eot)";
    }
    if (faults_.eotReply == std::string(1, kAck)) {
        return "EOT answered with ACK";
    }
    return "EOT answered with \"" + printable(faults_.eotReply) + "\" (--eot-reply)";
}

void Doser::startUpload() {
    blocksHeard_ = 0;
    blocksAccepted_ = 0;
    received_.clear();
    block_.clear();
}

void Doser::send(Output::Kind kind, Time due, std::string bytes) {
    outputs_.push_back({kind, due, std::move(bytes)});
}

void Doser::note(Time at, EventKind kind, std::string text) {
    events_.push_back({at, kind, std::move(text)});
}

std::string decodeByteText(std::string_view text) {
    std::string bytes;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            bytes += text[i];
            continue;
        }
        if (text.substr(i + 1, 1) == "\\") {
            bytes += '\\';
            i += 1;
            continue;
        }
        unsigned value = 0;
        const bool hexEscape = text.substr(i + 1, 1) == "x" && i + 4 <= text.size();
        const auto parsed = [&] {
            const char* digits = text.data() + i + 2;
            // Both digits must be consumed: in \x1g the parse stops after the 1 and the text is
            // refused. This runs only once hexEscape has shown that two characters are there to
            // read.
            return std::from_chars(digits, digits + 2, value, 16).ptr == digits + 2;
        };
        if (!hexEscape || !parsed()) {
            throw std::invalid_argument("expected \\xHH or \\\\ at character " +
                                        std::to_string(i + 1) + " of \"" + std::string(text) +
                                        "\"");
        }
        bytes += static_cast<char>(value);
        i += 3;
    }
    return bytes;
}

std::string printable(std::string_view bytes) {
    std::string text;
    for (const char byte : bytes) {
        const auto code = static_cast<unsigned char>(byte);
        if (code >= 0x20 && code < 0x7F && byte != '\\') {
            text += byte;
        } else {
            // Doubling the backslash keeps the text unambiguous, so decodeByteText turns it back
            // into the same bytes.
            text += (byte == '\\') ? "\\\\" : "\\x" + hex2(code);
        }
    }
    return text;
}

std::optional<std::string> withoutFiller(std::string_view received) {
    if (received.empty() || received.back() != kSub) {
        return std::nullopt;
    }
    // The start of the last block: for 256 bytes, 255 / 128 * 128 is 128. Filler is cut only from
    // there on, so with 28 filler bytes at the end 228 bytes remain. An image that itself ends in
    // the filler byte loses those bytes too, as the two look the same.
    const std::size_t lastBlock = (received.size() - 1) / kDataBytes * kDataBytes;
    std::size_t end = received.size();
    while (end > lastBlock && received[end - 1] == kSub) {
        --end;
    }
    return std::string(received.substr(0, end));
}

} // namespace sim
