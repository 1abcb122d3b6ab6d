// The upload engine against a device whose every answer comes from the input, on the virtual
// clock of the scripted device. Whatever the device says, the upload ends in one of its defined
// ends, every block it sends is the image's block, the image itself stays as it was, nothing is
// read or written outside the buffer (AddressSanitizer), and the upload lock is released.
//
// Input: a flag byte (bit 0 Rescue mode, bit 1 another upload holds the device, bit 2 a write
// fails, bit 3 the wake phase gives up after 3 s, as an unattended upload does, bit 4 the fast
// transfer), three bytes of image size, two bytes of the failing write's index, then answers: each
// a count of writes to let pass, a delay in 2 ms steps, a length and that many bytes.
#include "ScriptedDevice.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/MemoNarration.h"
#include "serial/ComError.h"
#include "serial/ReceiveText.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr std::uint8_t SOH = 1;
constexpr std::uint8_t EOT = 4;
constexpr std::uint8_t SUB = 26;
constexpr std::uint8_t kStale = 0xEE; // behind the image before the upload
constexpr std::string_view kReset = "#100\r";
constexpr std::size_t kFrameBytes = 132;
/// Once the device has said all it has to say, the user closes the window this much later:
/// enough for the longest wait of an upload that still runs on its own.
constexpr std::int64_t kPatienceMs = 5000;
constexpr std::uint32_t kUnattendedWakeMs = 3000;

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "broken: %s\n", what);
        std::abort();
    }
}

/// Reads the input front to back; past its end every read gives 0.
class InputReader {
public:
    InputReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool atEnd() const { return next_ >= size_; }
    std::uint8_t byte() { return atEnd() ? 0 : data_[next_++]; }
    std::string bytes(std::size_t count) {
        std::string result;
        while (count-- > 0 && !atEnd()) {
            result += static_cast<char>(data_[next_++]);
        }
        return result;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t next_ = 0;
};

/// Answers writes with the input's answers, in order, each after its count of writes.
class InputDevice {
public:
    explicit InputDevice(InputReader& input) : input_(input) {}

    void operator()(ScriptedDevice& device, std::string_view /*chunk*/) {
        if (!input_.atEnd() && ++writesSinceAnswer_ > waitForWrites()) {
            answer(device);
        }
        if (input_.atEnd() && !closing_) {
            closing_ = true;
            device.cancelWaitsAt(device.nowMs() + lastDelayMs_ + kPatienceMs);
        }
    }

private:
    int waitForWrites() {
        if (!pending_) {
            pending_ = input_.byte();
        }
        return *pending_;
    }

    void answer(ScriptedDevice& device) {
        writesSinceAnswer_ = 0;
        pending_.reset();
        lastDelayMs_ = 2 * input_.byte();
        device.send(input_.bytes(input_.byte()), lastDelayMs_);
    }

    InputReader& input_;
    int writesSinceAnswer_ = 0;
    std::optional<int> pending_; // writes to let pass before the next answer
    std::int64_t lastDelayMs_ = 0;
    bool closing_ = false;
};

/// The largest image, made once: every run copies its first fileSize bytes.
const firmware::FileBufferArray& largestImage() {
    static const auto image = [] {
        auto bytes = std::make_unique<firmware::FileBufferArray>();
        for (std::size_t i = 0; i < bytes->size(); ++i) {
            (*bytes)[i] = static_cast<std::uint8_t>(i * 31 + i / 256);
        }
        return bytes;
    }();
    return *image;
}

/// What must go out as block index (from 1): the image, then SUB up to whole blocks.
std::uint8_t payloadByte(std::int32_t fileSize, std::size_t position) {
    return position < static_cast<std::size_t>(fileSize) ? largestImage()[position] : SUB;
}

/// A port error or a cancelled wait ended the upload wherever it was.
bool endedByFault(firmware::UploadEnd end) {
    return end == firmware::UploadEnd::PortFailed || end == firmware::UploadEnd::Stopped;
}

/// Checks the bytes from the first SOH: whole frames that carry the image's blocks in order,
/// possibly one frame cut short by an exception, then what the end writes.
void checkFrames(const std::string& wire, std::size_t first, std::int32_t fileSize,
                 firmware::UploadEnd end) {
    const std::size_t blockCount = static_cast<std::size_t>(fileSize / 128 + 1);
    std::size_t at = first;
    std::size_t block = 0;
    while (at < wire.size() && static_cast<std::uint8_t>(wire[at]) == SOH && block < blockCount) {
        ++block;
        const std::size_t length = std::min(kFrameBytes, wire.size() - at);
        std::string expected{static_cast<char>(SOH), static_cast<char>(block % 256),
                             static_cast<char>(255 - block % 256)};
        unsigned sum = 0;
        for (std::size_t i = 0; i < 128; ++i) {
            const std::uint8_t byte = payloadByte(fileSize, (block - 1) * 128 + i);
            expected += static_cast<char>(byte);
            sum += byte;
        }
        expected += static_cast<char>(sum % 256);
        require(wire.compare(at, length, expected, 0, length) == 0, "a block is not the image's");
        require(length == kFrameBytes || endedByFault(end), "a block was cut short without an error");
        at += length;
    }
    const std::string tail = wire.substr(at);
    if (end == firmware::UploadEnd::Success) {
        require(block == blockCount && tail == std::string{static_cast<char>(EOT)},
                "success without every block and EOT");
    } else if (end == firmware::UploadEnd::Failure) {
        require(block >= 1 && tail == kReset, "failure without the reset command after a block");
    } else {
        require(tail.empty() || tail == kReset || tail == std::string{static_cast<char>(EOT)},
                "bytes after the blocks that no end writes");
    }
}

/// Before the first SOH: the reset command, at most five times and never in Rescue mode, then
/// wake bytes only.
void checkPrelude(const std::string& prelude, bool rescue) {
    std::size_t at = 0;
    int resets = 0;
    while (prelude.compare(at, kReset.size(), kReset) == 0) {
        at += kReset.size();
        ++resets;
    }
    require(resets <= 5 && (!rescue || resets == 0), "reset commands out of place");
    require(prelude.find_first_not_of('{', at) == std::string::npos, "stray bytes before a block");
}

} // namespace

/// The result agrees with the wire: what it says the device was left with, the blocks it counts
/// and the facts it carries for its end.
void checkResult(const firmware::UploadResult& result, const std::string& wire, std::size_t first,
                 std::int32_t fileSize) {
    using firmware::DeviceLeft;
    require(result.left != DeviceLeft::Untouched || wire.empty(), "untouched, yet written to");
    require((result.left >= DeviceLeft::PartOfImage) == (first != std::string::npos),
            "part of the image said, but no block begun, or the other way round");
    require(result.end != firmware::UploadEnd::Success ||
                (result.left == DeviceLeft::WholeImage &&
                 result.blocksAcknowledged == fileSize / 128 + 1),
            "success without the whole image acknowledged");
    // A refused block ends the upload; the reset line after it may still fail or be stopped.
    require(result.end != firmware::UploadEnd::Failure || result.refused.has_value(),
            "a failure without its refused block");
    require(!result.refused || result.end == firmware::UploadEnd::Failure ||
                endedByFault(result.end),
            "a refused block, yet another end");
    require(result.portError.has_value() == (result.end == firmware::UploadEnd::PortFailed),
            "a port error without its end, or the other way round");
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InputReader input(data, size);
    const std::uint8_t flags = input.byte();
    const bool rescue = (flags & 1) != 0;
    std::uint32_t sizeBytes = input.byte();
    sizeBytes = sizeBytes << 8 | input.byte();
    sizeBytes = sizeBytes << 8 | input.byte();
    const auto fileSize = static_cast<std::int32_t>(sizeBytes % (firmware::kImageLimitBytes + 1));
    std::size_t failingWrite = input.byte();
    failingWrite = failingWrite << 8 | input.byte();

    InputDevice answers(input);
    ScriptedDevice device(std::ref(answers));
    device.cancelWaitsAt(input.atEnd() ? kPatienceMs + 1000 : INT64_MAX / 2);
    if ((flags & 2) != 0) {
        device.holdUploadLockElsewhere();
    }
    if ((flags & 4) != 0) {
        device.failWriteAtByte(failingWrite);
    }
    // Exactly the buffer's size on the heap, so AddressSanitizer sees a step past its end.
    auto buffer = std::make_unique<firmware::FileBufferArray>();
    const auto imageEnd = static_cast<std::size_t>(fileSize);
    std::memcpy(buffer->data(), largestImage().data(), imageEnd);
    std::memset(buffer->data() + imageEnd, kStale, buffer->size() - imageEnd);
    serial::ReceiveText rx;
    MemoLines memo;
    ProgressRecord progress;
    firmware::MemoNarration narration(memo, progress);
    const firmware::UploadContext context{device,
                                          rx,
                                          device,
                                          narration,
                                          [rescue] { return rescue; },
                                          (flags & 8) != 0 ? kUnattendedWakeMs : 0,
                                          (flags & 16) != 0};

    const firmware::UploadResult result =
        firmware::runUpload(context, *buffer, fileSize, "/home/owner/doser.bin");
    require(result.end != firmware::UploadEnd::PortFailed || (flags & 6) != 0,
            "a port error the device never raised");

    require(!device.uploadLocked(), "the upload lock outlived the upload");
    const std::string wire = device.writtenBytes();
    require(result.end != firmware::UploadEnd::NothingLoaded || (fileSize == 0 && wire.empty()),
            "nothing loaded, yet something done");
    const std::size_t first = wire.find(static_cast<char>(SOH));
    checkResult(result, wire, first, fileSize);
    require((result.end != firmware::UploadEnd::NoGo &&
             result.end != firmware::UploadEnd::WakeTimedOut) ||
                first == std::string::npos,
            "a block sent without a go");
    require(result.end != firmware::UploadEnd::WakeTimedOut || (flags & 8) != 0,
            "the wake phase gave up without a timeout");
    checkPrelude(wire.substr(0, first), rescue);
    if (first != std::string::npos) {
        checkFrames(wire, first, fileSize, result.end);
    }
    require(std::memcmp(buffer->data(), largestImage().data(), imageEnd) == 0,
            "the upload changed the image");
    return 0;
}
