// The simulator: the Doser's own logic on its own clock (what the engine's uploads never show:
// bad blocks, command lines, an abandoned block), its pacing of the line in real time, and the
// program zelmflash-sim as a user or a script starts and stops it.
#include "serial/SerialPort.h"
#include "sim/Doser.h"
#include "sim/PtyDoser.h"
#include "text/Sha256.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <optional>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <thread>
#include <tuple>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

/// One block as the host sends it, with its fields given.
std::string frame(unsigned number, unsigned complement, const std::string& data, unsigned sum) {
    // The fields go in unchecked, so a test can put a wrong number, complement or checksum into an
    // otherwise good block. With 128 bytes of data the block is 3 + 128 + 1 = 132 bytes long, the
    // count the simulator names when a block stays incomplete.
    return std::string{sim::kSoh, static_cast<char>(number), static_cast<char>(complement)} + data +
           static_cast<char>(sum);
}

// Fills one block with a pattern that depends on the seed: byte i is (i + 1) * seed modulo 256, so
// seed 3 gives 3, 6, 9 and so on. The last byte is 128 * seed modulo 256, which is 0 or 128 and so
// cannot be mistaken for SUB filler. Seeds that differ by 256 give the same data.
std::string dataOf(unsigned seed) {
    std::string data(128, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * seed + seed);
    }
    return data;
}

unsigned sumOf(const std::string& data) {
    unsigned sum = 0;
    for (const char byte : data) {
        sum += static_cast<unsigned char>(byte);
    }
    // The checksum is the sum modulo 256. For dataOf(1) the bytes 1 to 128 add up to 8256, or
    // 0x2040, which leaves 0x40.
    return sum & 0xFF;
}

std::string hex(unsigned value) {
    // Room for two digits and the terminating zero. A value above 0xFF would be cut to its first
    // two digits, so callers pass a single byte's value.
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", value);
    return digits;
}

std::string goodFrame(unsigned number, const std::string& data) {
    // The number wraps to one byte before its complement is taken: 256 becomes 0 with complement
    // 255, and 257 becomes 1 with complement 254. Tests can therefore count blocks from 1 upwards
    // without regard to the wrap.
    return frame(number & 0xFF, 255 - (number & 0xFF), data, sumOf(data));
}

/// All the bytes the device decided to send, in order.
std::string bytesOf(const std::vector<sim::Output>& outputs) {
    std::string bytes;
    for (const sim::Output& output : outputs) {
        bytes += output.bytes;
    }
    return bytes;
}

std::vector<std::string> textsOf(const std::vector<sim::Event>& events) {
    std::vector<std::string> texts;
    for (const sim::Event& event : events) {
        texts.push_back(event.text);
    }
    return texts;
}

/// Reads from the port until count bytes came or five seconds passed; firstAt gets the time
/// the first of them was seen.
std::string readBytes(serial::SerialPort& port, std::size_t count,
                      Clock::time_point* firstAt = nullptr) {
    std::string got;
    const auto deadline = Clock::now() + 5s;
    // A whole chunk is appended at a time, so the result can be longer than count. Comparing it
    // with the exact expected text thus also catches surplus bytes that came along. After a
    // timeout the result is short, and the caller's comparison fails.
    while (got.size() < count && Clock::now() < deadline) {
        const std::string chunk = port.ReadAnsiString();
        // This has to be tested before the chunk is appended, while got is still empty. Later
        // chunks then leave the recorded time alone.
        if (got.empty() && !chunk.empty() && firstAt != nullptr) {
            *firstAt = Clock::now();
        }
        got += chunk;
        // The pause keeps the loop from spinning. It also bounds, roughly, how late a byte is
        // noticed, which matters to the test that measures the line's pace.
        std::this_thread::sleep_for(200us);
    }
    return got;
}

void openOn(serial::SerialPort& port, const std::string& path) {
    // The name and the line settings are given before the port is activated, so it opens on the
    // right device with the settings already chosen.
    port.SetDeviceName(path);
    serial::useDoserLineSettings(port);
    port.SetActive(true);
}

std::string fileText(const std::string& path) {
    // A file that does not exist reads as an empty string. Tests rely on this when they poll for a
    // file the simulator has yet to write.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A Doser with this fault starts in its boot loader, so a test can send the wake byte at once,
// without the #100 command line that resets running firmware.
sim::Faults deadFirmware() {
    sim::Faults faults;
    faults.noFirmware = true;
    return faults;
}

} // namespace

TEST(SimDoser, FirmwareNamesItsCommandLinesAndResetsIntoTheBootLoader) {
    sim::Doser doser;
    // Several command lines arrive in one call, and each must be split off at its carriage return.
    // The wake byte at the end has none and is handled by itself.
    doser.hear("#150\r#151\r#152\r#153\r#42\r{", sim::Time(0));
    EXPECT_EQ(bytesOf(doser.takeOutputs()), "");
    EXPECT_EQ(textsOf(doser.takeEvents()),
              (std::vector<std::string>{
                  "#150: calibrate channel 1 at pH 7", "#151: calibrate channel 1 at pH 9",
                  "#152: calibrate channel 2 at pH 7", "#153: calibrate channel 2 at pH 9",
                  "command line \"#42\"", "wake byte 1 ignored: the firmware runs"}));

    doser.hear("#100\r", 10ms);
    EXPECT_EQ(bytesOf(doser.takeOutputs()), "Resetting...\r\n");
    EXPECT_FALSE(doser.firmwareRunning());
    doser.hear("#150\r{", 20ms);
    // The lone NAK belongs to the wake byte, so the #150 before it caused no output. The wake byte
    // is number 1 again: the count starts anew after the reset, although one was already counted
    // under the firmware.
    EXPECT_EQ(bytesOf(doser.takeOutputs()), std::string{sim::kNak});
    EXPECT_EQ(textsOf(doser.takeEvents()),
              (std::vector<std::string>{"#100: resetting into the boot loader",
                                        "command line \"#150\" ignored: the boot loader runs",
                                        "wake byte 1 answered with NAK"}));
}

TEST(SimDoser, BootLoaderRefusesABlockWithAnyFieldWrong) {
    const std::string data = dataOf(3);
    struct Row {
        const char* name;
        std::string block;
        char answer;
        std::string event;
    };
    // Every bad row breaks one field and leaves the others right, so the refusal can have one
    // cause. The block numbered 2 is sound in itself but comes first, where 1 is due. For
    // dataOf(3) the sum is 0xc0, and flipping its top bit gives the wrong checksum 0x40.
    const Row rows[] = {
        {"intact", goodFrame(1, data), sim::kAck, "block 1 accepted"},
        {"number", goodFrame(2, data), sim::kNak,
         "block 1 refused with NAK: block number 2, expected 1"},
        {"complement", frame(1, 253, data, sumOf(data)), sim::kNak,
         "block 1 refused with NAK: complement 253, expected 254"},
        {"checksum", frame(1, 254, data, sumOf(data) ^ 0x80), sim::kNak,
         "block 1 refused with NAK: checksum 0x" + hex(sumOf(data) ^ 0x80) + ", expected 0x" +
             hex(sumOf(data))},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new device for each row, since an accepted block would move the expected number on for
        // the next one.
        sim::Doser doser(deadFirmware());
        doser.hear(std::string{sim::kWakeByte}, sim::Time(0));
        // Drops the NAK and the event of the wake byte, so that what is compared below comes from
        // the block alone.
        doser.takeOutputs();
        doser.takeEvents();
        doser.hear(row.block, 5ms);
        EXPECT_EQ(bytesOf(doser.takeOutputs()), std::string{row.answer});
        EXPECT_EQ(textsOf(doser.takeEvents()), std::vector{row.event});
    }
}

TEST(SimDoser, NumbersFollow255With0AndEotDeliversTheUpload) {
    sim::Doser doser(deadFirmware());
    doser.hear(std::string{sim::kWakeByte}, sim::Time(0));
    std::string sent;
    // 257 blocks carry the one-byte number past its end: block 255 is followed by number 0 for
    // block 256 and number 1 for block 257. A device that went from 255 straight to 1 would refuse
    // block 256.
    for (unsigned index = 1; index <= 257; ++index) {
        const std::string data = dataOf(index);
        doser.hear(goodFrame(index, data), sim::Time(index * 1000));
        sent += data;
    }
    doser.hear(std::string{sim::kEot}, 1s);
    // Nothing was taken during the loop, so the complete dialogue is here in order: a NAK for the
    // wake byte, 257 ACKs for the blocks and one more for EOT.
    EXPECT_EQ(bytesOf(doser.takeOutputs()),
              sim::kNak + std::string(257, sim::kAck) + std::string{sim::kAck});
    EXPECT_EQ(doser.takeUploads(), std::vector{sent});
    // The device began without firmware, so it is the finished upload that makes the firmware run.
    EXPECT_TRUE(doser.firmwareRunning());
    // 257 blocks of 128 bytes make 32896. The last data byte is 128 and not SUB, so the text has
    // no second part with a size and hash without filler.
    EXPECT_EQ(doser.takeEvents().back().text, "EOT: 32896 bytes received in 257 blocks, SHA-256 " +
                                                  text::sha256Hex(sent) +
                                                  " (filler included); EOT answered with ACK");
}

TEST(SimDoser, EotNamesBothHashesAndIsAnsweredAsTheFaultSays) {
    struct Row {
        const char* name;
        std::string eotReply;
        std::string answer;
        std::string said;
    };
    const Row rows[] = {
        {"healthy", std::string{sim::kAck}, std::string{sim::kAck}, "EOT answered with ACK"},
        {"--eot-reply", std::string{sim::kNak}, std::string{sim::kNak},
         "EOT answered with \"\\x15\" (--eot-reply)"},
        {"--silent-eot", "", "", "EOT left unanswered (--silent-eot)"},
    };
    // The last byte is 44 * 5 = 220, which is not SUB. The end of the image can therefore be told
    // from the filler that follows it.
    const std::string image = dataOf(3) + dataOf(5).substr(0, 44); // 172 bytes
    // 172 + 84 = 256, so the filler completes the second block exactly.
    const std::string filler(84, sim::kSub);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sim::Faults faults = deadFirmware();
        faults.eotReply = row.eotReply;
        sim::Doser doser(faults);
        doser.hear(std::string{sim::kWakeByte}, sim::Time(0));
        // Both blocks come in one call, so the device must find the border between them itself:
        // the first 132 bytes are block 1 and the rest is block 2.
        doser.hear(goodFrame(1, image.substr(0, 128)) + goodFrame(2, image.substr(128) + filler),
                   1ms);
        // Drops the answers to the wake byte and the blocks, leaving the answer to EOT by itself.
        // The events are kept, which is why the check below looks at the last one.
        doser.takeOutputs();
        doser.hear(std::string{sim::kEot}, 2ms);
        EXPECT_EQ(bytesOf(doser.takeOutputs()), row.answer);
        EXPECT_EQ(doser.takeEvents().back().text,
                  "EOT: 256 bytes received in 2 blocks, SHA-256 " +
                      text::sha256Hex(image + filler) +
                      " (filler included); without the filler 172 bytes, SHA-256 " +
                      text::sha256Hex(image) + "; " + row.said);
    }
}

TEST(SimDoser, FillerIsTheTrailingSubBytesOfTheLastBlockOnly) {
    const std::string sub(1, sim::kSub);
    const std::string block = dataOf(9); // no SUB at its end
    // No value means that no filler was found, while an empty string means that the upload was
    // filler throughout. The optional keeps these two cases apart. SUB bytes that stand before
    // other data belong to the image, as in the last row, where 100 of them stay and one goes.
    const std::pair<std::string, std::optional<std::string>> rows[] = {
        {"", std::nullopt},
        {block, std::nullopt},
        {block + std::string(128, sim::kSub), block}, // an image of whole blocks
        {std::string(127, 'a') + sub, std::string(127, 'a')},
        {std::string(128, sim::kSub), std::string()}, // nothing but filler
        {std::string(100, sim::kSub) + std::string(27, 'b') + sub,
         std::string(100, sim::kSub) + std::string(27, 'b')},
    };
    for (const auto& [received, image] : rows) {
        EXPECT_EQ(sim::withoutFiller(received), image) << received.size();
    }
}

TEST(SimDoser, AnAbandonedBlockIsDroppedAfterASecondOfSilence) {
    sim::Doser doser(deadFirmware());
    // The first 40 bytes are the three header bytes and 37 bytes of data, so the block is still 92
    // bytes short when the line goes quiet.
    doser.hear(std::string{sim::kWakeByte} + goodFrame(1, dataOf(1)).substr(0, 40), sim::Time(0));
    doser.takeOutputs();
    // Just over a second later the byte counts as a wake byte and is answered. Without the timeout
    // it would be taken as the 41st byte of the unfinished block.
    doser.hear(std::string{sim::kWakeByte}, 1001ms);
    EXPECT_EQ(bytesOf(doser.takeOutputs()), std::string{sim::kNak});
    // Event 0 is that of the first wake byte, as no events were taken before. The drop must be
    // reported next, ahead of the second wake byte.
    EXPECT_EQ(doser.takeEvents().at(1).text, "block 1 dropped: only 40 of 132 bytes arrived");
}

TEST(SimDoser, ByteTextsStandForTheirBytes) {
    // Both hex digits may be in either case, and a doubled backslash stands for one. The length 2
    // is given because the zero byte would otherwise end the string at once.
    const std::pair<std::string, std::string> rows[] = {
        {"xy", "xy"},
        {"\\x00\\x15", std::string("\x00\x15", 2)},
        {"a\\\\b\\xfF", "a\\b\xff"},
    };
    for (const auto& [text, bytes] : rows) {
        EXPECT_EQ(sim::decodeByteText(text), bytes) << text;
        // The round trip compares bytes and not texts, since one byte can be written in several
        // ways: \xfF need not come back in the same spelling.
        EXPECT_EQ(sim::decodeByteText(sim::printable(bytes)), bytes) << text;
    }
    // In turn: one hex digit where two are needed, an unknown escape, a backslash with nothing
    // after it, and a first digit that is not hexadecimal.
    for (const char* bad : {"\\x1", "\\q", "tail\\", "\\xg0"}) {
        EXPECT_THROW(sim::decodeByteText(bad), std::invalid_argument) << bad;
    }
    // A known hash for a known input. Other tests compute their expected hashes with this same
    // function and so could not notice if it were wrong.
    EXPECT_EQ(text::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PtyDoser, PacesBothDirectionsLikeAn8N1Line) {
    sim::Options options;
    options.baud = 1200;
    // An 8N1 byte takes a start bit, eight data bits and a stop bit. At 1200 baud that is
    // 10,000,000 / 1200 = 8333 microseconds, rounded down.
    const auto byteTime = 10'000'000us / 1200; // ten bits
    sim::PtyDoser doser(options);
    serial::SerialPort port;
    openOn(port, doser.path());

    // The time is taken before the write, so the measured span cannot come out too short. Five
    // bytes need at least about 41.7 ms. The tests of pace set lower bounds and no upper ones,
    // since a busy machine can add any delay.
    const auto written = Clock::now();
    port.WriteAnsiString("#150\r");
    ASSERT_TRUE(doser.waitForEvent(sim::EventKind::Calibration));
    EXPECT_GE(Clock::now() - written, 5 * byteTime); // all five through the line first

    port.WriteAnsiString("#100\r");
    // The answer has 14 bytes, so 13 byte times lie between the first and the last. Asking for 12,
    // about 100 ms, leaves one byte time to spare for a first byte that is noticed late.
    Clock::time_point first;
    EXPECT_EQ(readBytes(port, 14, &first), "Resetting...\r\n");
    // The first byte may have been seen up to a read's pause late.
    EXPECT_GE(Clock::now() - first, 12 * byteTime);
}

namespace {

/// How a run of the program ends: by a signal, or by itself when the cable is pulled.
struct Ending {
    const char* name;
    int signal; // 0: --unplug-after-block 2
};

// GoogleTest finds this function by its name and argument type and uses it to show the parameter
// in its messages instead of the raw bytes of the struct.
void PrintTo(const Ending& ending, std::ostream* out) {
    *out << ending.name;
}

class SimProgram : public ::testing::TestWithParam<Ending> {};

} // namespace

TEST_P(SimProgram, PrintsThePathFirstKeepsALinkThereAndRemovesItOnExit) {
    const Ending ending = GetParam();
    QTemporaryDir dir;
    const std::string link = dir.filePath("doser").toStdString();
    const std::string log = dir.filePath("sim.log").toStdString();
    const std::string out = dir.filePath("upload.bin").toStdString();
    ASSERT_EQ(::symlink("/dev/pts/gone", link.c_str()), 0); // left by a run that was killed
    QStringList arguments = {"--link", QString::fromStdString(link),
                             "--log",  QString::fromStdString(log),
                             "--out",  QString::fromStdString(out)};
    // In this case the program gets no signal and must end by itself after the second block.
    if (ending.signal == 0) {
        arguments << "--unplug-after-block"
                  << "2";
    }
    QProcess program;
    program.start(ZELMFLASH_SIM_PROGRAM, arguments);
    // The path is read from the first line, and the link is examined right after it. The link must
    // therefore be in place before the program prints that line.
    ASSERT_TRUE(program.waitForReadyRead(5000));
    const std::string path = program.readLine().trimmed().toStdString();
    // readlink adds no terminating zero. The zeroed buffer and the size less one make sure that
    // there is one.
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, path);

    serial::SerialPort port;
    // The port is opened through the link and not the printed path, which shows that the link is
    // usable as a device name.
    openOn(port, link);
    port.WriteAnsiString("#150\r#100\r{");
    // 14 bytes of reset text and one NAK. The calibration command before them gives no bytes, only
    // an event.
    EXPECT_EQ(readBytes(port, 15), "Resetting...\r\n" + std::string{sim::kNak});
    const std::string data = dataOf(7);
    port.WriteAnsiString(goodFrame(1, data));
    EXPECT_EQ(readBytes(port, 1), std::string{sim::kAck});
    // No answer is read after the second block, because the device hangs up when that block has
    // arrived.
    if (ending.signal == 0) {
        port.WriteAnsiString(goodFrame(2, data));
    } else {
        port.WriteByte(sim::kEot);
        EXPECT_EQ(readBytes(port, 1), std::string{sim::kAck});
        // The ACK for EOT can arrive before the upload file is complete, so the file is polled for
        // up to 500 * 10 ms, five seconds.
        for (int i = 0; i < 500 && fileText(out) != data; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(fileText(out), data);
        ::kill(static_cast<pid_t>(program.processId()), ending.signal);
    }

    ASSERT_TRUE(program.waitForFinished(5000));
    // NormalExit means that the program left through an exit of its own. A process killed by an
    // unhandled SIGINT or SIGTERM would be reported as CrashExit.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    struct stat status {};
    // lstat looks at the link itself. stat would follow it to a device that is gone by now and
    // fail even if the link had been left behind.
    EXPECT_NE(::lstat(link.c_str(), &status), 0) << "the link is still there";
    // The path line was consumed above, so this holds what the program printed after it.
    const std::string shown = program.readAllStandardOutput().toStdString();
    const std::string logged = fileText(log);
    const std::string ended =
        ending.signal == 0 ? "block 2 arrived; the cable is pulled"
                           : "EOT: 128 bytes received in 1 block, SHA-256 " + text::sha256Hex(data);
    for (const std::string& line : {std::string("#150: calibrate channel 1 at pH 7"),
                                    std::string("#100: resetting into the boot loader"), ended}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line;
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(shown.find("block 1 accepted"), std::string::npos); // the log's detail only
    EXPECT_NE(logged.find("block 1 accepted"), std::string::npos);
}

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Endings, SimProgram,
                         ::testing::Values(Ending{"Interrupt", SIGINT},
                                           Ending{"Terminate", SIGTERM}, Ending{"Unplug", 0}),
                         [](const auto& row) { return std::string(row.param.name); });

// The simulator under hostile use: floods of bytes, an upload file or a link place that is not
// its own.

TEST(SimDoser, RefusesBlocksBeyondTheLargestUploadAndKeepsWhatCame) {
    sim::Doser doser(deadFirmware());
    doser.hear(std::string{sim::kWakeByte}, sim::Time(0));
    // The number of whole blocks that fit. Filling exactly this many shows that the limit does not
    // take effect a block too early.
    const unsigned capacityBlocks = sim::kUploadCapacityBytes / 128;
    std::string sent;
    for (unsigned index = 1; index <= capacityBlocks; ++index) {
        doser.hear(goodFrame(index, dataOf(index)), sim::Time(index * 1000));
        sent += dataOf(index);
    }
    EXPECT_EQ(bytesOf(doser.takeOutputs()), sim::kNak + std::string(capacityBlocks, sim::kAck));
    doser.takeEvents();
    // Number, complement and checksum are all right for the next block, so the lack of room is
    // what is left to refuse it for.
    doser.hear(goodFrame(capacityBlocks + 1, dataOf(1)), 3s);
    EXPECT_EQ(bytesOf(doser.takeOutputs()), std::string{sim::kNak});
    EXPECT_EQ(doser.takeEvents().at(0).kind, sim::EventKind::BlockRefused);
    // The refused block must not spoil the upload: EOT still delivers what was accepted before,
    // without the extra data.
    doser.hear(std::string{sim::kEot}, 4s);
    EXPECT_EQ(doser.takeUploads(), std::vector{sent});
}

namespace {

/// A run of the program zelmflash-sim.
class SimRun {
public:
    explicit SimRun(const QStringList& arguments) {
        program_.start(ZELMFLASH_SIM_PROGRAM, arguments);
    }
    // A failed ASSERT returns from the test early and can leave the program running. It is then
    // killed and waited for, so that it does not outlive the test. A killed program gets no chance
    // to clean up, so tests of cleanup end it with interrupt().
    ~SimRun() {
        if (program_.state() != QProcess::NotRunning) {
            program_.kill();
            program_.waitForFinished(5000);
        }
    }

    /// Waits for the device's path on the first line; empty when none came.
    std::string devicePath() {
        if (!program_.waitForReadyRead(5000)) {
            return {};
        }
        // Takes one line and leaves the rest buffered, so output() later returns what follows the
        // path.
        return program_.readLine().trimmed().toStdString();
    }
    pid_t pid() const { return static_cast<pid_t>(program_.processId()); }
    bool running() const { return program_.state() == QProcess::Running; }

    /// Waits until the standard error holds something, at most five seconds; returns it.
    std::string waitForError() {
        // Reading from QProcess consumes the text, so it is collected in error_ for later calls.
        // error() appends whatever arrived since to the same text.
        for (int i = 0; i < 500 && error_.empty(); ++i) {
            program_.waitForReadyRead(10);
            error_ += program_.readAllStandardError().toStdString();
        }
        return error_;
    }

    /// Ends the run with SIGINT; returns the exit code, or -1 when it did not end normally.
    int interrupt() {
        ::kill(pid(), SIGINT);
        // The signal only asks the program to stop. finish() then waits for it, so its files and
        // output are complete when the caller looks at them.
        return finish();
    }
    int finish() {
        // Running longer than ten seconds and dying from a signal both give -1, which no expected
        // exit code equals. QProcess also reports failure when asked to wait for a process it
        // already knows has ended, so this is meant to be called once per run.
        if (!program_.waitForFinished(10000) || program_.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        return program_.exitCode();
    }
    std::string output() { return program_.readAllStandardOutput().toStdString(); }
    std::string error() { return error_ + program_.readAllStandardError().toStdString(); }

private:
    QProcess program_;
    std::string error_;
};

/// Resets the firmware into its boot loader and uploads one block of data.
void uploadOneBlock(serial::SerialPort& port, const std::string& data) {
    // The firmware must be running for #100 to work. It runs again after EOT, so the function can
    // be called repeatedly on one port.
    port.WriteAnsiString("#100\r{");
    EXPECT_EQ(readBytes(port, 15), "Resetting...\r\n" + std::string{sim::kNak});
    port.WriteAnsiString(goodFrame(1, data));
    EXPECT_EQ(readBytes(port, 1), std::string{sim::kAck});
    port.WriteByte(sim::kEot);
    // This ACK must be read here, or it would stand before the reset text that the next upload
    // compares exactly.
    EXPECT_EQ(readBytes(port, 1), std::string{sim::kAck});
}

/// The type of the file at path, links not followed, with its device and link target; what
/// stays the same when nothing touched it.
std::string identityOf(const std::string& path) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) {
        return "nothing";
    }
    char target[512] = {};
    // On anything but a symbolic link readlink fails and target stays empty, which is the wanted
    // result, so its return value is not needed.
    [[maybe_unused]] const auto length = ::readlink(path.c_str(), target, sizeof target - 1);
    // The inode number tells a file from another of the same type put in its place. Contents and
    // permissions are not part of the text, so a change to them alone goes unnoticed here.
    return std::to_string(status.st_mode & S_IFMT) + " " + std::to_string(status.st_rdev) + " " +
           std::to_string(status.st_ino) + " " + target;
}

void writeFile(const std::string& path, const std::string& text) {
    // The temporary stream is closed at the end of the statement, so the text is in the file
    // before the caller goes on. An existing file is emptied first.
    std::ofstream(path, std::ios::binary) << text;
}

/// Writes bytes to the device at path as fast as it takes them, reading and dropping its
/// answers meanwhile so that they never back up; the raw line of a host that floods it.
void flood(const std::string& path, std::string_view bytes) {
    // O_NOCTTY keeps the terminal from becoming the test's controlling terminal. O_NONBLOCK lets a
    // write take just what fits, so that the loop gets back to reading instead of hanging when
    // both directions are full.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0) << path;
    // In raw mode the terminal neither echoes bytes nor translates carriage returns nor treats
    // control characters specially, so the device gets the bytes as given.
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    char answers[4096];
    while (!bytes.empty()) {
        // Both directions are watched at once: the device may be unable to take more input until
        // its answers are read.
        pollfd ready{fd, POLLIN | POLLOUT, 0};
        ASSERT_GT(::poll(&ready, 1, 5000), 0) << "the device stopped taking bytes";
        if ((ready.revents & POLLIN) != 0) {
            [[maybe_unused]] const auto n = ::read(fd, answers, sizeof answers);
        }
        if ((ready.revents & POLLOUT) != 0) {
            const ssize_t n = ::write(fd, bytes.data(), std::min<std::size_t>(bytes.size(), 4096));
            // A write may take fewer bytes than offered, or none. Exactly those taken are removed,
            // so nothing is lost or sent twice. The loop ends once the terminal has taken the last
            // byte, which can be before the device has processed it, so callers wait for its
            // effect.
            bytes.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
        }
    }
    ::close(fd);
}

} // namespace

TEST(PtyDoser, KeepsOnlyTheLastOfWhatItReceivedAndOfItsUploads) {
    sim::PtyDoser doser;
    // Half as much again as the device keeps, so the oldest bytes must be dropped. The carriage
    // return ends the run of x, and the #100 that follows starts a line of its own.
    std::string bytes = std::string(sim::kKeptReceivedBytes * 3 / 2, 'x') + "\r";
    const std::string upload = "#100\r{" + std::string{sim::kEot};
    // The loop runs kKeptUploads + 1 times, one upload more than is kept. Each upload is just a
    // reset, a wake byte and EOT, with no blocks.
    for (std::size_t i = 0; i <= sim::kKeptUploads; ++i) {
        bytes += upload;
    }
    flood(doser.path(), bytes);
    // Looks at the end of the bytes because their start is discarded along the way.
    ASSERT_TRUE(doser.waitForReceived(
        [&](const std::string& got) { return got.ends_with(upload + upload); }));
    EXPECT_EQ(doser.received().size(), sim::kKeptReceivedBytes);
    ASSERT_TRUE(doser.waitForEvent(sim::EventKind::UploadEnded));
    // The event waited for above may be that of an early upload, so the list gets up to five more
    // seconds to fill. The final check then also rules out a longer list.
    for (int i = 0; i < 500 && doser.uploads().size() < sim::kKeptUploads; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(doser.uploads().size(), sim::kKeptUploads);
}

// A program started while a Doser runs, such as the uploader a test starts against it, gets
// neither end of its terminal: a copy of the master there would keep the line up after the
// Doser hung up, and a pulled cable would look like a silent device.
TEST(PtyDoser, ItsTerminalDoesNotLeakIntoProgramsStartedBesideIt) {
    sim::PtyDoser doser;
    QProcess program;
    // ls lists the descriptors it inherited along with what they lead to. The master end would
    // show as ptmx and the other end under the device's path.
    program.start("/bin/sh", {"-c", "ls -l /dev/fd/"});
    ASSERT_TRUE(program.waitForFinished(10'000));
    const std::string descriptors = program.readAllStandardOutput().toStdString();
    EXPECT_EQ(descriptors.find("ptmx"), std::string::npos) << descriptors;
    // The line end keeps a path such as /dev/pts/1 from matching within /dev/pts/12.
    EXPECT_EQ(descriptors.find(doser.path() + "\n"), std::string::npos) << descriptors;
}

TEST(SimProgramOut, ReplacesOnlyARegularFileAndRefusesAnythingElseWhileItRuns) {
    struct Row {
        const char* name;
        /// Puts what the row is about at out, once the program runs as pid; false: the machine
        /// cannot make it (a device node needs root).
        std::function<bool(const std::string& dir, const std::string& out, pid_t pid)> prepare;
        /// Where in the folder the upload arrives; empty: nowhere, out is left as it was.
        std::string landsIn;
        mode_t mode = 0; // the upload file's permissions afterwards, when the row says
    };
    const auto link = [](const std::string& target, const std::string& at) {
        return ::symlink(target.c_str(), at.c_str()) == 0;
    };
    // Each row says what stands at the upload's place and where the data must land. Link targets
    // such as real.bin are relative and are resolved from the link's own folder, so that row
    // expects the data in the target.
    const Row rows[] = {
        {"nothing there", [](auto&, auto&, pid_t) { return true; }, "upload.bin"},
        {"a regular file",
         [](auto&, const std::string& out, pid_t) {
             writeFile(out, "old");
             // Permissions given when a file is created are reduced by the umask, so they are set
             // afterwards to be exactly 0640. The upload must keep them.
             return ::chmod(out.c_str(), 0640) == 0;
         },
         "upload.bin", 0640},
        {"a link to a regular file",
         [&](const std::string& dir, const std::string& out, pid_t) {
             writeFile(dir + "/real.bin", "old");
             return link("real.bin", out);
         },
         "real.bin"},
        {"a link at the temporary name an earlier version used",
         [&](const std::string& dir, const std::string& out, pid_t pid) {
             // The process id is part of this name, which is one reason why prepare runs after the
             // program has started. The upload must not be written through the link into the
             // victim.
             writeFile(dir + "/victim", "precious");
             return link(dir + "/victim", out + ".zelmflash-sim-" + std::to_string(pid));
         },
         "upload.bin"},
        {"a named pipe",
         [](auto&, const std::string& out, pid_t) { return ::mkfifo(out.c_str(), 0600) == 0; }, ""},
        {"a character device",
         [](auto&, const std::string& out, pid_t) {
             return ::mknod(out.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; // /dev/null's
         },
         ""},
        {"a folder",
         [](auto&, const std::string& out, pid_t) { return ::mkdir(out.c_str(), 0700) == 0; }, ""},
        {"a link to a named pipe",
         [&](const std::string& dir, const std::string& out, pid_t) {
             return ::mkfifo((dir + "/pipe").c_str(), 0600) == 0 && link("pipe", out);
         },
         ""},
        {"a link that leads nowhere",
         [&](auto&, const std::string& out, pid_t) { return link("gone", out); }, ""},
    };
    const std::string data = dataOf(11);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const std::string folder = dir.path().toStdString();
        const std::string out = folder + "/upload.bin";
        // The program starts while its folder is still empty, so a check at the start finds
        // nothing wrong. The refusals below must come from a check made when the upload is
        // written.
        SimRun run({"--out", QString::fromStdString(out)});
        const std::string path = run.devicePath();
        ASSERT_FALSE(path.empty());
        if (!row.prepare(folder, out, run.pid())) {
            continue; // not possible here, e.g. a device node without root
        }
        const std::string before = identityOf(out);
        serial::SerialPort port;
        openOn(port, path);
        uploadOneBlock(port, data);
        if (!row.landsIn.empty()) {
            const std::string landed = folder + "/" + row.landsIn;
            for (int i = 0; i < 500 && fileText(landed) != data; ++i) {
                std::this_thread::sleep_for(10ms);
            }
            EXPECT_EQ(fileText(landed), data);
            struct stat status {};
            ASSERT_EQ(::lstat(out.c_str(), &status), 0);
            // When the data landed elsewhere, out must still be the link that led there. When it
            // landed at out itself, out must not be a link.
            EXPECT_EQ(S_ISLNK(status.st_mode), landed != out) << "a link named stays a link";
            if (row.mode != 0) {
                EXPECT_EQ(status.st_mode & 07777, row.mode);
            }
            // Just one row creates this file. It must still hold its old text after the upload.
            if (QFile::exists(QString::fromStdString(folder + "/victim"))) {
                EXPECT_EQ(fileText(folder + "/victim"), "precious");
            }
        } else {
            const std::string error = run.waitForError();
            EXPECT_NE(error.find(out), std::string::npos) << error;
            // Refusing must leave the object as it was: same type, device number, inode and link
            // target.
            EXPECT_EQ(identityOf(out), before);
            EXPECT_TRUE(run.running());
            // A second complete upload proves that the failed file did not disturb the dialogue on
            // the line.
            uploadOneBlock(port, data); // the device still plays
        }
        EXPECT_EQ(run.interrupt(), 0);
        // The names start with a dot, so the listing needs QDir::Hidden. Without it the list would
        // be empty even if files had been left.
        EXPECT_EQ(
            QDir(dir.path()).entryList({".zelmflash-sim-upload-*"}, QDir::Hidden | QDir::Files),
            QStringList()); // no temporary file left behind
    }
}

TEST(SimProgramLink, ReplacesOnlyALinkThatLeadsNowhereOrToAPseudoTerminal) {
    // It must live through the whole loop, or the link to it would turn into a link that leads
    // nowhere, which is another row's case.
    const sim::PseudoTerminal otherTerminal; // a live pseudo-terminal of someone else's
    struct Row {
        const char* name;
        std::function<void(const std::string& dir, const std::string& link)> prepare;
        bool replaced;
    };
    // Makes a prepare function for a given target. The target is captured by value because the
    // returned function is called later, from the table.
    const auto linkTo = [](const std::string& target) {
        return [target](auto&, const std::string& at) {
            ASSERT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
        };
    };
    const Row rows[] = {
        {"nothing there", [](auto&, auto&) {}, true},
        {"a link that leads nowhere", linkTo("/dev/pts/gone"), true},
        {"a link to a pseudo-terminal", linkTo(otherTerminal.path()), true},
        {"a regular file", [](auto&, const std::string& at) { writeFile(at, "mine"); }, false},
        {"a folder", [](auto&, const std::string& at) { ::mkdir(at.c_str(), 0700); }, false},
        {"a link to a regular file",
         [](const std::string& dir, const std::string& at) {
             writeFile(dir + "/notes", "mine");
             ASSERT_EQ(::symlink("notes", at.c_str()), 0) << at;
         },
         false},
        {"a link to /dev/stdout", linkTo("/dev/stdout"), false},
        {"a link to a device that is no terminal", linkTo("/dev/null"), false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const std::string link = dir.filePath("doser").toStdString();
        // Unlike the upload file, the link is dealt with at the start, so the obstacle must be
        // there before the program runs.
        row.prepare(dir.path().toStdString(), link);
        const std::string before = identityOf(link);
        SimRun run({"--link", QString::fromStdString(link)});
        if (row.replaced) {
            const std::string path = run.devicePath();
            char target[256] = {};
            ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
            EXPECT_EQ(target, path);
            EXPECT_EQ(run.interrupt(), 0);
            // On a normal end the program removes the link it made and does not bring back the one
            // it replaced.
            EXPECT_EQ(identityOf(link), "nothing");
        } else {
            // The program gives up by itself, so no signal is needed. The empty output shows that
            // it checks the link's place before it offers a device.
            EXPECT_EQ(run.finish(), 64);
            EXPECT_EQ(run.output(), "") << "no device was made";
            EXPECT_NE(run.error().find(link), std::string::npos);
            EXPECT_EQ(identityOf(link), before);
        }
    }
}

TEST(SimProgramLink, LeavesTheLinkOnExitWhenItNoLongerLeadsToItsDevice) {
    QTemporaryDir dir;
    const std::string link = dir.filePath("doser").toStdString();
    SimRun run({"--link", QString::fromStdString(link)});
    ASSERT_FALSE(run.devicePath().empty());
    // symlink fails when the name exists, so the new link is made beside it and renamed over the
    // old one. The name is never absent in between.
    const std::string moved = link + ".new";
    ASSERT_EQ(::symlink("/dev/null", moved.c_str()), 0);
    ASSERT_EQ(::rename(moved.c_str(), link.c_str()), 0); // someone took the name meanwhile
    EXPECT_EQ(run.interrupt(), 0);
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    // The program must compare where the link leads before removing it. Going by the name alone
    // would delete someone else's link.
    EXPECT_STREQ(target, "/dev/null");
}

TEST(SimProgramFlood, CountsAFloodOfOneKindInsteadOfALineAByte) {
    struct Row {
        const char* name;
        std::string before; // puts the device into the state the row floods
        char byte;
        std::string after; // a different event, shown once the flood is through
        std::string afterText;
        std::string shown;  // what marks a shown line of the flood's kind
        std::string plural; // what the count line calls them
        bool onOutput;      // the kind is shown on the standard output too, not only logged
    };
    // The event in after is of a different kind from the flood, so once it shows in the log the
    // flood has been dealt with. Wake bytes to the firmware are expected in the log but not on the
    // standard output.
    const Row rows[] = {
        {"carriage returns", "", '\r', "#150\r", "#150: calibrate", "command line \"\"",
         "command lines", true},
        {"wake bytes to the firmware", "", sim::kWakeByte, "#150\r", "#150: calibrate",
         "ignored: the firmware runs", "unanswered wake bytes", false},
        {"wake bytes to the boot loader", "#100\r", sim::kWakeByte, std::string{sim::kEot},
         "EOT:", "answered with NAK", "wake bytes answered", true},
    };
    constexpr std::size_t kFloodBytes = 300'000;
    // Lines of the flood's kind shown, and the counts of those not shown one by one.
    const auto countIn = [](const std::string& text, const Row& row) {
        std::size_t shown = 0;
        std::size_t counted = 0;
        std::size_t lines = 0;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line); ++lines) {
            // Count lines are recognized first and so cannot also be taken for shown lines. The
            // searched text is 8 characters long, so the number starts at more + 8, and stoul
            // stops at the space after it: "... and 250 more command lines" adds 250.
            const std::size_t more = line.find("... and ");
            if (more != std::string::npos &&
                line.find(" more " + row.plural) != std::string::npos) {
                counted += std::stoul(line.substr(more + 8));
            } else if (line.find(row.shown) != std::string::npos) {
                ++shown;
            }
        }
        return std::tuple{shown, counted, lines};
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QTemporaryDir dir;
        const std::string log = dir.filePath("sim.log").toStdString();
        SimRun run({"--log", QString::fromStdString(log)});
        const std::string path = run.devicePath();
        ASSERT_FALSE(path.empty());
        flood(path, row.before + std::string(kFloodBytes, row.byte) + row.after);
        // flood() returns when the terminal has taken the bytes, not when the simulator has
        // handled them, so the log is polled for up to ten seconds.
        for (int i = 0; i < 1000 && fileText(log).find(row.afterText) == std::string::npos; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_EQ(run.interrupt(), 0);

        const auto [logShown, logCounted, logLines] = countIn(fileText(log), row);
        // Lines shown and lines counted must add up to the flood exactly: no byte may be forgotten
        // or counted twice. The limit on lines then shows that most were counted and not printed.
        EXPECT_EQ(logShown + logCounted, kFloodBytes);
        EXPECT_LT(logLines, 1000u);
        const auto [shown, counted, lines] = countIn(run.output(), row);
        // For a kind that is merely logged, both the lines and the counts must be absent from the
        // standard output, hence 0.
        EXPECT_EQ(shown + counted, row.onOutput ? kFloodBytes : 0);
        EXPECT_LT(lines, 1000u);
    }
}

TEST(SimProgramFiles, OutAndLogThatCannotBeWrittenAreRefusedAtStart) {
    QTemporaryDir dir;
    const QString folder = dir.path();
    const QString missingFolder = dir.filePath("missing/file");
    const QStringList rows[] = {
        {"--out", folder},
        {"--out", missingFolder},
        {"--log", folder},
        {"--log", missingFolder},
    };
    for (const QStringList& arguments : rows) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        SimRun run(arguments);
        EXPECT_EQ(run.finish(), 64);
        EXPECT_EQ(run.output(), "") << "no device is offered";
        EXPECT_NE(run.error().find(arguments[1].toStdString()), std::string::npos);
    }
    // A missing folder must not be created on the way to refusing the file in it.
    EXPECT_FALSE(QFile::exists(dir.filePath("missing")));
}

TEST(SimProgramFiles, LogThatCannotBeWrittenIsSaidAndEndsTheRunWithAnError) {
    // Opening /dev/full succeeds but writing to it fails as on a full disk. The program therefore
    // gets past its checks at the start and meets the error while it runs.
    SimRun run({"--log", "/dev/full"});
    const std::string path = run.devicePath();
    ASSERT_FALSE(path.empty());
    serial::SerialPort port;
    openOn(port, path);
    // Causes an event to be logged, so that there is something to write and fail at.
    port.WriteAnsiString("#150\r");
    const std::string error = run.waitForError();
    EXPECT_NE(error.find("/dev/full"), std::string::npos) << error;
    EXPECT_TRUE(run.running()) << "the device still plays";
    port.SetActive(false);
    // The same signal gives exit code 0 in a run without trouble. Here the earlier log failure
    // must be remembered until the end and turn it into 1.
    EXPECT_EQ(run.interrupt(), 1);
}
