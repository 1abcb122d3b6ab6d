// zelmflash-cli run as its own process, as scripts and production lines run it, against devices
// on pseudo-terminals.
#include "ChildProcess.h"
#include "PtyDevice.h"
#include "settings/PortInfo.h"
#include "sim/PtyDoser.h"

#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string kCli = ZELMFLASH_CLI;

struct CliCase {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> outputHas; // in standard output or error
};

class Cli : public ::testing::Test {
protected:
    std::string file(const std::string& name, std::size_t bytes) const {
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, '\x5A');
        return path;
    }

    ChildProcess::Result run(std::vector<std::string> args) const {
        args.insert(args.begin(), kCli);
        return runProcess(args, {{"HOME", folder.path().toStdString()}});
    }

    void expectRuns(const std::vector<CliCase>& cases) const {
        for (const CliCase& c : cases) {
            const ChildProcess::Result result = run(c.args);
            SCOPED_TRACE(result.out + result.err);
            EXPECT_EQ(result.exitCode, c.exitCode);
            for (const std::string& part : c.outputHas) {
                EXPECT_NE((result.out + result.err).find(part), std::string::npos) << part;
            }
        }
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(Cli, AnswersVersionHelpAndUsageErrors) {
    PtyDevice device;
    const std::string image = file("image.bin", 300);
    expectRuns({
        {{"--version"}, 0, {"2.0"}},
        {{"--help"}, 0, {"130  interrupted"}},
        {{"upload", "--help"}, 0, {"--wake-timeout"}},
        {{}, 64, {"A subcommand is required"}},
        {{"upload"}, 64, {"IMAGE is required"}},
        {{"upload", image, "--wake-timeout", "0"}, 64, {"--wake-timeout"}},
        {{"calibrate", "-p", device.path(), "--channel", "3", "--ph", "7"}, 64, {"--channel"}},
        {{"upload", image, "-p", device.path(), "-p", device.path()}, 64, {"more than once"}},
    });
    EXPECT_EQ(device.transcript(), "");
}

TEST_F(Cli, ImageThatCannotBeLoadedEndsTheRunBeforeAnyDeviceIsTouched) {
    PtyDevice device;
    expectRuns({
        {{"upload", folder.path().toStdString() + "/missing.bin", "-p", device.path()},
         4,
         {"No such file or directory"}},
        {{"upload", file("empty.bin", 0), "-p", device.path()}, 4, {"empty"}},
        {{"upload", file("large.bin", 256000), "-p", device.path()}, 4, {"too large: 256000"}},
    });
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

TEST_F(Cli, DeviceThatCannotBeOpenedIsAPortErrorNamingItAndTheWayOut) {
    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    const std::vector<std::string> messages = {
        missing + ": No such file or directory",
        missing + ": The device is not connected, or its name has changed."};
    expectRuns({{{"upload", file("image.bin", 300), "-p", missing}, 3, messages},
                {{"calibrate", "-p", missing, "--channel", "1", "--ph", "7"}, 3, messages}});
}

TEST_F(Cli, CalibrateSendsExactlyTheOneCommandLine) {
    struct Case {
        const char* channel;
        const char* ph;
        const char* line;
    };
    for (const Case& c : {Case{"1", "7", "#150\r"}, Case{"1", "9", "#151\r"},
                          Case{"2", "7", "#152\r"}, Case{"2", "9", "#153\r"}}) {
        PtyDevice device;
        const ChildProcess::Result result =
            run({"calibrate", "-p", device.path(), "--channel", c.channel, "--ph", c.ph});
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_TRUE(device.waitForBytes(5));
        EXPECT_EQ(device.transcript(), c.line);
    }
}

namespace {

std::vector<settings::PortInfo> presentPorts() {
    return settings::listSerialPorts("/dev/", settings::systemSerialPorts());
}

std::size_t usbAdaptersPresent() {
    const auto ports = presentPorts();
    std::set<std::string> nodes;
    for (const settings::PortInfo& port : ports) {
        if (port.isUsb()) {
            nodes.insert(port.node);
        }
    }
    return nodes.size();
}

} // namespace

TEST_F(Cli, PortsListsTheDevicesTheWindowWouldList) {
    std::string expected;
    for (const settings::PortInfo& port : presentPorts()) {
        expected += port.path + "\n";
    }
    const ChildProcess::Result result = run({"ports"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expected);
    EXPECT_EQ(result.err.empty(), !expected.empty()) << "the hint comes only with no device";
}

TEST_F(Cli, PortsAsJsonIsOneObjectPerDeviceWithWhatIsKnown) {
    const ChildProcess::Result result = run({"ports", "--json"});
    ASSERT_EQ(result.exitCode, 0);
    const nlohmann::json parsed = nlohmann::json::parse(result.out);
    ASSERT_TRUE(parsed.is_array());
    const std::vector<settings::PortInfo> ports = presentPorts();
    ASSERT_EQ(parsed.size(), ports.size()) << result.out;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const nlohmann::json& object = parsed[i];
        EXPECT_EQ(object.at("path"), ports[i].path);
        for (const char* key :
             {"description", "manufacturer", "serial_number", "usb_id", "port_text"}) {
            EXPECT_TRUE(object.at(key).is_null() || object.at(key).is_string()) << key;
        }
        EXPECT_EQ(object.at("usb_id").is_null(), !ports[i].isUsb());
    }
}

TEST_F(Cli, PortNamedByWhatItIsMustNameExactlyOnePresentDevice) {
    PtyDevice device;
    const std::string image = file("image.bin", 300);
    // Nothing is sent to any device in these runs: the image is missing when auto finds one.
    const std::string missing = folder.path().toStdString() + "/missing.bin";
    const int autoExit = usbAdaptersPresent() == 1 ? 4 : 64;
    expectRuns({
        {{"upload", image, "-p", "usb:ffff:fffe"}, 3, {"usb:ffff:fffe"}},
        {{"calibrate", "-p", "usb:ffff:fffe", "--channel", "1", "--ph", "7"}, 3, {}},
        {{"upload", image, "-p", "usb:doser"}, 64, {"usb:VID:PID"}},
        {{"upload", missing, "-p", "auto"}, autoExit, {}},
        {{"upload", image, "-p", device.path(), "-p", "usb:ffff:fffe"}, 3, {}},
    });
    EXPECT_EQ(device.transcript(), "");
}

TEST_F(Cli, PortsWaitEndsCleanlyOnCtrlC) {
    ChildProcess waiting({kCli, "ports", "--wait"}, {{"HOME", folder.path().toStdString()}});
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    waiting.signal(SIGINT);
    const ChildProcess::Result result = waiting.wait();
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_EQ(result.out, "");
}

// ---- Uploads into the simulated Doser ------------------------------------------------------

namespace {

constexpr char kSub = 26;
constexpr std::string_view kReset = "#100\r";

/// An image with no byte that the exchange itself uses (SOH, EOT, ACK, NAK, CR), so that counts
/// of those bytes on the wire are counts of the exchange's own.
std::string image(std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        data[i] = static_cast<char>(0x30 + i % 64);
    }
    return data;
}

std::string withFiller(const std::string& data) {
    return data + std::string(128 - data.size() % 128, kSub);
}

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

/// The bytes of every TX line of a trace, in order.
std::string transmittedIn(const std::string& trace) {
    std::string bytes;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string at, device, direction, length;
        fields >> at >> device >> direction >> length;
        if (direction != "TX") {
            continue;
        }
        for (int i = 0, n = std::stoi(length); i < n; ++i) {
            std::string hex;
            fields >> hex;
            bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
        }
    }
    return bytes;
}

/// The summary table's row of device.
std::string summaryRow(const std::string& out, const std::string& device) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(device + " ")) {
            return line;
        }
    }
    return {};
}

class CliUpload : public Cli {
protected:
    std::string imageFile(const std::string& data) const {
        const std::string path = folder.path().toStdString() + "/doser.bin";
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

} // namespace

TEST_F(CliUpload, WritesTheImageIntoTheStoredDeviceAndTracesEveryByte) {
    sim::PtyDoser doser;
    const std::string settings = "\xEF\xBB\xBF[DOSER]\nCOM=" + doser.path() + "\n\n";
    std::ofstream(folder.path().toStdString() + "/zelmdev.conf", std::ios::binary) << settings;
    const std::string data = image(300);
    const std::string trace = folder.path().toStdString() + "/trace.txt";

    const ChildProcess::Result result = run({"upload", imageFile(data), "--trace", trace});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(doser.uploads(), std::vector<std::string>{withFiller(data)});
    EXPECT_NE(result.out.find("Firmware updated\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("100%"), std::string::npos);
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << "a pipe gets no carriage returns";
    EXPECT_EQ(transmittedIn(read(trace)), doser.received());
    EXPECT_EQ(read(folder.path().toStdString() + "/zelmdev.conf"), settings);
}

TEST_F(CliUpload, EndsThatSendNoWholeImageHaveTheirOwnExitCodes) {
    struct Case {
        const char* name;
        sim::Faults faults;
        std::vector<std::string> options;
        int exitCode;
        std::string errorHas;
        std::size_t resetLines;
    };
    sim::Faults nakBlock2;
    nakBlock2.nakBlock = 2;
    sim::Faults nakHiddenByNoise;
    nakHiddenByNoise.noise = "ab"; // the NAK comes third, where it is not looked for
    sim::Faults lateResetSwitch;
    lateResetSwitch.noFirmware = true;
    lateResetSwitch.wakeAfter = 1000;
    for (const Case& c : {
             Case{"NAK to block 2", nakBlock2, {}, 1, "2 2 21 CRC ERROR", 2},
             Case{"no NAK", nakHiddenByNoise, {}, 2, "did not send its NAK", 1},
             Case{"silent boot loader",
                  lateResetSwitch,
                  {"--rescue", "--wake-timeout", "0.5"},
                  2,
                  "did not answer within 0.5 s",
                  0},
         }) {
        SCOPED_TRACE(c.name);
        sim::PtyDoser doser(c.faults);
        std::vector<std::string> args = {"upload", imageFile(image(300)), "-p", doser.path()};
        args.insert(args.end(), c.options.begin(), c.options.end());

        const ChildProcess::Result result = run(args);

        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_NE(result.err.find(c.errorHas), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--rescue"), std::string::npos) << result.err;
        EXPECT_TRUE(doser.uploads().empty());
        EXPECT_EQ(count(doser.received(), "\x04"), 0u) << "no EOT";
        EXPECT_EQ(count(doser.received(), kReset), c.resetLines);
    }
}

TEST_F(CliUpload, InterruptStopsAtTheNextWaitAndReleasesThePort) {
    sim::Faults silentBlock2;
    silentBlock2.silentBlock = 2;
    sim::PtyDoser doser(silentBlock2);
    ChildProcess cli({kCli, "upload", imageFile(image(300)), "-p", doser.path()});
    ASSERT_TRUE(doser.waitForEvent(sim::EventKind::BlockRefused, std::chrono::seconds(20)));
    const std::string sentBeforeInterrupt = doser.received(); // up to block 2's checksum

    cli.signal(SIGINT); // while the upload waits for the answer to block 2
    const ChildProcess::Result result = cli.wait();

    EXPECT_EQ(result.exitCode, 130);
    EXPECT_NE(result.err.find("--rescue"), std::string::npos) << result.err;
    EXPECT_FALSE(doser.waitForReceived(
        [&](const std::string& r) { return r.size() > sentBeforeInterrupt.size(); },
        std::chrono::milliseconds(500)))
        << "no byte after the interrupt, not even the reset line of a failure";
    const int device = ::open(doser.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_EQ(::flock(device, LOCK_EX | LOCK_NB), 0) << "the next upload may take the device";
    ::close(device);
}

TEST_F(CliUpload, SendsTheWholeImageToSeveralDevicesAtOnce) {
    sim::PtyDoser first, second, third;
    const std::string data = image(200);

    const ChildProcess::Result result = run(
        {"upload", imageFile(data), "-p", first.path(), "-p", second.path(), "-p", third.path()});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    for (const sim::PtyDoser* doser : {&first, &second, &third}) {
        EXPECT_EQ(doser->uploads(), std::vector<std::string>{withFiller(data)}) << doser->path();
        EXPECT_NE(result.out.find(doser->path() + ": Firmware updated\n"), std::string::npos);
        EXPECT_NE(summaryRow(result.out, doser->path()).find("  updated  "), std::string::npos)
            << result.out;
    }
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
}
