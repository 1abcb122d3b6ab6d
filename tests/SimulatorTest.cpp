// The simulator: the Doser's own logic on its own clock (what the engine's uploads never show:
// bad blocks, command lines, an abandoned block), its pacing of the line in real time, and the
// program zelmflash-sim as a user or a script starts and stops it.
#include "serial/SerialPort.h"
#include "sim/Doser.h"
#include "sim/PtyDoser.h"

#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

/// One block as the host sends it, with its fields given.
std::string frame(unsigned number, unsigned complement, const std::string& data, unsigned sum) {
    return std::string{sim::kSoh, static_cast<char>(number), static_cast<char>(complement)} + data +
           static_cast<char>(sum);
}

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
    return sum & 0xFF;
}

std::string hex(unsigned value) {
    char digits[3];
    std::snprintf(digits, sizeof digits, "%02x", value);
    return digits;
}

std::string goodFrame(unsigned number, const std::string& data) {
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
    while (got.size() < count && Clock::now() < deadline) {
        const std::string chunk = port.ReadAnsiString();
        if (got.empty() && !chunk.empty() && firstAt != nullptr) {
            *firstAt = Clock::now();
        }
        got += chunk;
        std::this_thread::sleep_for(200us);
    }
    return got;
}

void openOn(serial::SerialPort& port, const std::string& path) {
    port.SetDeviceName(path);
    serial::useDoserLineSettings(port);
    port.SetActive(true);
}

std::string fileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

sim::Faults deadFirmware() {
    sim::Faults faults;
    faults.noFirmware = true;
    return faults;
}

} // namespace

TEST(SimDoser, FirmwareNamesItsCommandLinesAndResetsIntoTheBootLoader) {
    sim::Doser doser;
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
        sim::Doser doser(deadFirmware());
        doser.hear(std::string{sim::kWakeByte}, sim::Time(0));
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
    for (unsigned index = 1; index <= 257; ++index) {
        const std::string data = dataOf(index);
        doser.hear(goodFrame(index, data), sim::Time(index * 1000));
        sent += data;
    }
    doser.hear(std::string{sim::kEot}, 1s);
    EXPECT_EQ(bytesOf(doser.takeOutputs()),
              sim::kNak + std::string(257, sim::kAck) + std::string{sim::kAck});
    EXPECT_EQ(doser.takeUploads(), std::vector{sent});
    EXPECT_TRUE(doser.firmwareRunning());
    EXPECT_EQ(doser.takeEvents().back().text,
              "EOT: 32896 bytes received in 257 blocks, SHA-256 " + sim::sha256Hex(sent));
}

TEST(SimDoser, AnAbandonedBlockIsDroppedAfterASecondOfSilence) {
    sim::Doser doser(deadFirmware());
    doser.hear(std::string{sim::kWakeByte} + goodFrame(1, dataOf(1)).substr(0, 40), sim::Time(0));
    doser.takeOutputs();
    doser.hear(std::string{sim::kWakeByte}, 1001ms);
    EXPECT_EQ(bytesOf(doser.takeOutputs()), std::string{sim::kNak});
    EXPECT_EQ(doser.takeEvents().at(1).text, "block 1 dropped: only 40 of 132 bytes arrived");
}

TEST(SimDoser, ByteTextsStandForTheirBytes) {
    const std::pair<std::string, std::string> rows[] = {
        {"xy", "xy"},
        {"\\x00\\x15", std::string("\x00\x15", 2)},
        {"a\\\\b\\xfF", "a\\b\xff"},
    };
    for (const auto& [text, bytes] : rows) {
        EXPECT_EQ(sim::decodeByteText(text), bytes) << text;
        EXPECT_EQ(sim::decodeByteText(sim::printable(bytes)), bytes) << text;
    }
    for (const char* bad : {"\\x1", "\\q", "tail\\", "\\xg0"}) {
        EXPECT_THROW(sim::decodeByteText(bad), std::invalid_argument) << bad;
    }
    EXPECT_EQ(sim::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(PtyDoser, PacesBothDirectionsLikeAn8N1Line) {
    sim::Options options;
    options.baud = 1200;
    const auto byteTime = 10'000'000us / 1200; // ten bits
    sim::PtyDoser doser(options);
    serial::SerialPort port;
    openOn(port, doser.path());

    const auto written = Clock::now();
    port.WriteAnsiString("#150\r");
    ASSERT_TRUE(doser.waitForEvent(sim::EventKind::Calibration));
    EXPECT_GE(Clock::now() - written, 5 * byteTime); // all five through the line first

    port.WriteAnsiString("#100\r");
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
    if (ending.signal == 0) {
        arguments << "--unplug-after-block"
                  << "2";
    }
    QProcess program;
    program.start(ZELMFLASH_SIM_PROGRAM, arguments);
    ASSERT_TRUE(program.waitForReadyRead(5000));
    const std::string path = program.readLine().trimmed().toStdString();
    char target[256] = {};
    ASSERT_GT(::readlink(link.c_str(), target, sizeof target - 1), 0);
    EXPECT_EQ(target, path);

    serial::SerialPort port;
    openOn(port, link);
    port.WriteAnsiString("#150\r#100\r{");
    EXPECT_EQ(readBytes(port, 15), "Resetting...\r\n" + std::string{sim::kNak});
    const std::string data = dataOf(7);
    port.WriteAnsiString(goodFrame(1, data));
    EXPECT_EQ(readBytes(port, 1), std::string{sim::kAck});
    if (ending.signal == 0) {
        port.WriteAnsiString(goodFrame(2, data));
    } else {
        port.WriteByte(sim::kEot);
        EXPECT_EQ(readBytes(port, 1), std::string{sim::kAck});
        for (int i = 0; i < 500 && fileText(out) != data; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(fileText(out), data);
        ::kill(static_cast<pid_t>(program.processId()), ending.signal);
    }

    ASSERT_TRUE(program.waitForFinished(5000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    struct stat status {};
    EXPECT_NE(::lstat(link.c_str(), &status), 0) << "the link is still there";
    const std::string shown = program.readAllStandardOutput().toStdString();
    const std::string logged = fileText(log);
    const std::string ended =
        ending.signal == 0 ? "block 2 arrived; the cable is pulled"
                           : "EOT: 128 bytes received in 1 block, SHA-256 " + sim::sha256Hex(data);
    for (const std::string& line : {std::string("#150: calibrate channel 1 at pH 7"),
                                    std::string("#100: resetting into the boot loader"), ended}) {
        EXPECT_NE(shown.find(line), std::string::npos) << line;
        EXPECT_NE(logged.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(shown.find("block 1 accepted"), std::string::npos); // the log's detail only
    EXPECT_NE(logged.find("block 1 accepted"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Endings, SimProgram,
                         ::testing::Values(Ending{"Interrupt", SIGINT},
                                           Ending{"Terminate", SIGTERM}, Ending{"Unplug", 0}),
                         [](const auto& row) { return std::string(row.param.name); });
