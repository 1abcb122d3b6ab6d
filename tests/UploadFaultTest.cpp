// The upload engine with the real port and the real waits against the simulated Doser on a
// pseudo-terminal, in real time: one row for each fault the simulator can play, with the
// ending the engine promises for it.
#include "ScriptedDevice.h"
#include "TerminalInput.h"
#include "firmware/FirmwareUpload.h"
#include "firmware/MemoNarration.h"
#include "serial/ComError.h"
#include "serial/ReceiveText.h"
#include "serial/SerialPort.h"
#include "sim/PtyDoser.h"
#include "waits/ClockWaits.h"

#include <cerrno>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <thread>
#include <variant>
#include <vector>

namespace {

constexpr char kSub = 26;
constexpr std::string_view kReset = "#100\r";
const std::string kAdviceStart = "There is problem with Device firmware upload.";

/// How an upload ended, a port error included.
enum class Ending { Success, Failure, NoGo, PortError };

struct FaultRow {
    const char* name;
    std::function<void(sim::Faults&)> fault;
    bool rescue;
    Ending ending;
    const char* failureLine; // the memo's first line after a failure
    int resetLines;          // sent before the first wake byte
    int wakeBytes;           // sent before the first block
    bool replyMissedByTheFirstPoll = false;
};

void PrintTo(const FaultRow& row, std::ostream* out) {
    *out << row.name;
}

/// Two blocks, the second one mostly filler.
std::string smallImage() {
    std::string image(200, '\0');
    for (std::size_t i = 0; i < image.size(); ++i) {
        image[i] = static_cast<char>(i * 13 + 5);
    }
    return image;
}

/// The termios port, whose first read after each block's checksum finds nothing, as a poll that
/// comes just before the reply would, and returns only once the reply waits in the input queue
/// for the next poll. However loaded the machine, the reply then comes among the later polls.
class FirstPollMissesTheReply : public serial::Port, public firmware::UploadObserver {
public:
    explicit FirstPollMissesTheReply(serial::SerialPort& port) : port_(port) {}

    void onEvent(const firmware::UploadEvent& event) override {
        // The checksum goes out right after this event; the next read is the first poll.
        replyAwaited_ = replyAwaited_ || std::holds_alternative<firmware::events::BlockSent>(event);
    }

    std::string ReadAnsiString() override {
        if (!replyAwaited_) {
            return port_.ReadAnsiString();
        }
        replyAwaited_ = false;
        EXPECT_TRUE(waitForTerminalInput(port_.DeviceName(), 1))
            << "no reply to the block reached the port";
        return {};
    }

    bool Active() const override { return port_.Active(); }
    void SetActive(bool active) override { port_.SetActive(active); }
    const std::string& DeviceName() const override { return port_.DeviceName(); }
    void WriteByte(std::uint8_t value) override { port_.WriteByte(value); }
    void WriteAnsiString(std::string_view bytes) override { port_.WriteAnsiString(bytes); }
    std::string readWithin(std::uint32_t timeoutMs) override { return port_.readWithin(timeoutMs); }
    void lockUpload() override { port_.lockUpload(); }
    void unlockUpload() noexcept override { port_.unlockUpload(); }

private:
    serial::SerialPort& port_;
    bool replyAwaited_ = false;
};

class UploadFault : public ::testing::TestWithParam<FaultRow> {
protected:
    /// Runs one upload of image to doser through the termios port and the event-loop waits.
    Ending upload(sim::PtyDoser& doser, const std::string& image, const FaultRow& row, bool fast) {
        serial::SerialPort port;
        port.SetDeviceName(doser.path());
        serial::useDoserLineSettings(port);
        firmware::MemoNarration narration(memo, progress);
        if (!row.replyMissedByTheFirstPoll) {
            return upload(port, narration, image, row.rescue, fast);
        }
        FirstPollMissesTheReply heldReply(port);
        firmware::ObserverChain observers{narration, heldReply};
        return upload(heldReply, observers, image, row.rescue, fast);
    }

    Ending upload(serial::Port& port, firmware::UploadObserver& observer, const std::string& image,
                  bool rescue, bool fast) {
        serial::ReceiveText rx;
        waits::EventLoopWaits waits;
        const firmware::UploadContext ctx{
            port, rx, waits, observer, [rescue] { return rescue; }, 0, fast};
        auto buffer = std::make_unique<firmware::FileBufferArray>();
        std::copy(image.begin(), image.end(), buffer->begin());
        const firmware::UploadResult result = firmware::runUpload(
            ctx, *buffer, static_cast<std::int32_t>(image.size()), "/tmp/doser.bin");
        switch (result.end) {
        case firmware::UploadEnd::Success:
            return Ending::Success;
        case firmware::UploadEnd::Failure:
            return Ending::Failure;
        case firmware::UploadEnd::PortFailed:
            portError = result.portError->ErrorCode;
            return Ending::PortError;
        default:
            return Ending::NoGo;
        }
    }

    /// One upload against a fresh simulated Doser with the row's fault, checked against the row.
    void expectTheEnginesEnding(bool fast);

    MemoLines memo;
    ProgressRecord progress;
    int portError = 0;
};

/// Counts the times part follows itself at the front of bytes.
int leadingRepeats(std::string_view bytes, std::string_view part) {
    int count = 0;
    for (; bytes.starts_with(part); bytes.remove_prefix(part.size())) {
        ++count;
    }
    return count;
}

} // namespace

// The fast transfer ends every fault the same way: only the wait for each block's answer differs.
TEST_P(UploadFault, EndsAsTheEnginePromises) {
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast transfer" : "default");
        memo = {};
        expectTheEnginesEnding(fast);
    }
}

void UploadFault::expectTheEnginesEnding(bool fast) {
    const FaultRow& row = GetParam();
    sim::Faults faults;
    row.fault(faults);
    sim::PtyDoser doser(faults);
    const std::string image = smallImage();

    const Ending ending = upload(doser, image, row, fast);

    ASSERT_EQ(ending, row.ending);
    const std::string wire = doser.received();
    const int resets = leadingRepeats(wire, kReset);
    EXPECT_EQ(resets, row.resetLines);
    EXPECT_EQ(leadingRepeats(std::string_view(wire).substr(resets * kReset.size()), "{"),
              row.wakeBytes);
    switch (row.ending) {
    case Ending::Success:
        EXPECT_EQ(doser.uploads(), std::vector{image + std::string(56, kSub)});
        EXPECT_EQ(memo.lines.back(), "Firmware updated");
        break;
    case Ending::Failure:
        EXPECT_EQ(memo.lines.front(), row.failureLine);
        EXPECT_TRUE(memo.lines.back().starts_with(kAdviceStart)) << memo.lines.back();
        EXPECT_TRUE(
            doser.waitForReceived([](const std::string& t) { return t.ends_with(kReset); }));
        EXPECT_TRUE(doser.uploads().empty());
        break;
    case Ending::NoGo:
        EXPECT_TRUE(memo.lines.back().ends_with("OK")) << memo.lines.back();
        EXPECT_EQ(wire.find(sim::kSoh), std::string::npos);
        break;
    case Ending::PortError:
        EXPECT_EQ(portError, EIO);
        EXPECT_TRUE(doser.unplugged());
        break;
    }
}

// Expected endings follow the engine: a NAK counts only as the first or second byte after
// the wake byte, Rescue mode sends the blocks without one, any reply but ACK within the reply
// polls fails the block, and a dead firmware's silence to the reset command does not stop it.
INSTANTIATE_TEST_SUITE_P(
    Faults, UploadFault,
    ::testing::Values(
        FaultRow{"Healthy", [](sim::Faults&) {}, false, Ending::Success, "", 1, 1},
        FaultRow{"NakBlock2", [](sim::Faults& f) { f.nakBlock = 2; }, false, Ending::Failure,
                 "2 2 21 CRC ERROR", 1, 1},
        FaultRow{"SilentBlock1", [](sim::Faults& f) { f.silentBlock = 1; }, false, Ending::Failure,
                 "1 1 0 CRC ERROR", 1, 1},
        FaultRow{"GarbageBlock2", [](sim::Faults& f) { f.garbageBlock = 2; }, false,
                 Ending::Failure, "2 2 67 CRC ERROR", 1, 1},
        FaultRow{"UnplugAfterBlock1", [](sim::Faults& f) { f.unplugAfterBlock = 1; }, false,
                 Ending::PortError, "", 1, 1},
        // Among the later reply polls (the first is 130 ms after the checksum, the tenth 220);
        // the port makes sure the first poll misses it, and the next one finds it, whatever the
        // machine's load. The tenth poll itself is proven on the virtual clock.
        FaultRow{"ReplyAfter170ms",
                 [](sim::Faults& f) { f.replyAfter = std::chrono::milliseconds(170); }, false,
                 Ending::Success, "", 1, 1, true},
        FaultRow{"NoiseOfOneByte", [](sim::Faults& f) { f.noise = "x"; }, false, Ending::Success,
                 "", 1, 1},
        FaultRow{"NoiseOfTwoBytes", [](sim::Faults& f) { f.noise = "xy"; }, false, Ending::NoGo, "",
                 1, 1},
        FaultRow{"WakeAfter4", [](sim::Faults& f) { f.wakeAfter = 4; }, false, Ending::Success, "",
                 1, 4},
        FaultRow{"NoFirmware", [](sim::Faults& f) { f.noFirmware = true; }, false, Ending::Success,
                 "", 5, 1},
        FaultRow{"NoFirmwareRescuedLateThroughNoise",
                 [](sim::Faults& f) {
                     f.noFirmware = true;
                     f.wakeAfter = 3;
                     f.noise = "xy";
                 },
                 true, Ending::Success, "", 0, 3}),
    [](const auto& row) { return std::string(row.param.name); });

namespace {

/// The termios port, whose thread is held up on its way into every fourth byte's write, as a
/// loaded machine holds it up at times; records when each byte's write began.
class HeldUpWrites : public serial::Port {
public:
    HeldUpWrites(serial::SerialPort& port, std::chrono::nanoseconds holdUp)
        : port_(port), holdUp_(holdUp) {}

    void WriteByte(std::uint8_t value) override {
        if (++writes_ % 4 == 0) {
            std::this_thread::sleep_for(holdUp_);
        }
        began.push_back({waits::monotonicNs(), value});
        port_.WriteByte(value);
    }

    bool Active() const override { return port_.Active(); }
    void SetActive(bool active) override { port_.SetActive(active); }
    const std::string& DeviceName() const override { return port_.DeviceName(); }
    void WriteAnsiString(std::string_view bytes) override { port_.WriteAnsiString(bytes); }
    std::string ReadAnsiString() override { return port_.ReadAnsiString(); }
    std::string readWithin(std::uint32_t timeoutMs) override { return port_.readWithin(timeoutMs); }
    void lockUpload() override { port_.lockUpload(); }
    void unlockUpload() noexcept override { port_.unlockUpload(); }

    struct Write {
        std::int64_t atNs;
        std::uint8_t byte;
    };
    std::vector<Write> began;

private:
    serial::SerialPort& port_;
    const std::chrono::nanoseconds holdUp_;
    int writes_ = 0;
};

/// The shortest time between the beginnings of two data bytes' writes in one block; the writes
/// of single bytes are the wake bytes and then, from the first SOH on, 132-byte frames.
std::int64_t shortestDataByteGapNs(const std::vector<HeldUpWrites::Write>& writes) {
    std::size_t frame = 0;
    while (frame < writes.size() && writes[frame].byte != 1) {
        ++frame;
    }
    std::int64_t shortest = INT64_MAX;
    for (; frame + 132 <= writes.size(); frame += 132) {
        for (std::size_t data = frame + 4; data < frame + 131; ++data) {
            shortest = std::min(shortest, writes[data].atNs - writes[data - 1].atNs);
        }
    }
    return shortest;
}

} // namespace

// However long a write is held up before it reaches the system, the next byte's write begins no
// sooner than the pause after it.
TEST(UploadPacing, DataBytesBeginThePauseApartEvenWhenAWriteIsHeldUpOnItsWay) {
    const std::int64_t pauseNs = waits::busyPauseNs(500);
    for (const std::int64_t holdUpNs : {pauseNs / 2, 3 * pauseNs}) {
        SCOPED_TRACE("held up " + std::to_string(holdUpNs) + " ns, the pause " +
                     std::to_string(pauseNs) + " ns");
        sim::PtyDoser doser;
        serial::SerialPort termios;
        termios.SetDeviceName(doser.path());
        serial::useDoserLineSettings(termios);
        HeldUpWrites port(termios, std::chrono::nanoseconds(holdUpNs));
        serial::ReceiveText rx;
        waits::ClockWaits waits;
        MemoLines memo;
        ProgressRecord progress;
        firmware::MemoNarration narration(memo, progress);
        const firmware::UploadContext ctx{port, rx, waits, narration};
        const std::string image = smallImage();
        auto buffer = std::make_unique<firmware::FileBufferArray>();
        std::copy(image.begin(), image.end(), buffer->begin());
        const firmware::UploadResult result = firmware::runUpload(
            ctx, *buffer, static_cast<std::int32_t>(image.size()), "/tmp/doser.bin");
        ASSERT_EQ(result.end, firmware::UploadEnd::Success);
        EXPECT_GE(shortestDataByteGapNs(port.began), pauseNs);
    }
}
