// Ports behind Debian's ser2net, run on 127.0.0.1 with the simulator's pseudo-terminals behind
// it: the command line and the window, raw and with RFC 2217, against the real server.
#include "Ser2net.h"

#include "ChildProcess.h"
#include "PtyDevice.h"
#include "WindowFixture.h"
#include "app/PortBox.h"
#include "hints/Hints.h"
#include "serial/ComError.h"
#include "serial/PortFactory.h"
#include "sim/PtyDoser.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCli = ZELMFLASH_CLI;
const std::string kSim = ZELMFLASH_SIM_PROGRAM;

constexpr char kSub = 0x1A;
constexpr std::size_t kBlockBytes = 128;

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// An image that shows any escaping fault: Telnet's IAC (0xFF) and CR (0x0D), also as the pairs
/// CR NUL and CR LF that a Telnet peer in text mode would rewrite.
std::string escapingImage(std::size_t size) {
    const std::string pattern("\xFF\x0D\xFF\xFF\x0D\x00\x0D\x0A\xFF", 9);
    std::string image;
    while (image.size() < size) {
        image += pattern;
    }
    image.resize(size);
    return image;
}

std::string withFiller(const std::string& image) {
    return image + std::string(kBlockBytes - image.size() % kBlockBytes, kSub);
}

/// zelmflash-sim as its own process, reached through a link in folder.
class SimulatorProcess {
public:
    SimulatorProcess(const std::string& folder, const std::string& name,
                     std::vector<std::string> flags = {})
        : link_(folder + "/" + name), out_(folder + "/" + name + ".out") {
        std::vector<std::string> args = {kSim, "--link", link_, "--out", out_};
        args.insert(args.end(), flags.begin(), flags.end());
        process_ = std::make_unique<ChildProcess>(args);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (!fs::exists(link_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }
    ~SimulatorProcess() {
        process_->signal(SIGTERM);
        process_->wait();
    }

    const std::string& path() const { return link_; }
    std::string uploaded() const { return readFile(out_); }

private:
    std::string link_;
    std::string out_;
    std::unique_ptr<ChildProcess> process_;
};

class Ser2netTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_SER2NET(); }

    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    ChildProcess::Result run(std::vector<std::string> args) const {
        args.insert(args.begin(), kCli);
        return runProcess(args, {{"HOME", folder.path().toStdString()}});
    }

    QTemporaryDir folder;
};

std::string both(const ChildProcess::Result& result) {
    return result.out + result.err;
}

TEST_F(Ser2netTest, UploadReachesDosersBehindTheServerAndALocalOneByteForByte) {
    const std::string dir = folder.path().toStdString();
    SimulatorProcess raw(dir, "raw"), telnet(dir, "telnet"), local(dir, "local");
    Ser2net server({raw.path(), telnet.path()});
    const std::string image = escapingImage(1000);
    const ChildProcess::Result result =
        run({"upload", file("image.bin", image), "-p", server.rawPort(0), "-p",
             server.rfc2217Port(1), "-p", local.path()});
    SCOPED_TRACE(both(result) + server.configuration());
    EXPECT_EQ(result.exitCode, 0);
    for (const SimulatorProcess* device : {&raw, &telnet, &local}) {
        EXPECT_EQ(device->uploaded(), withFiller(image)) << device->path();
    }
}

TEST_F(Ser2netTest, BlockAnsweredWithNakEndsTheUploadAsOnALocalPort) {
    for (const bool rfc2217 : {false, true}) {
        sim::Faults faults;
        faults.nakBlock = 2;
        sim::PtyDoser device(faults);
        Ser2net server({device.path()});
        const ChildProcess::Result result =
            run({"upload", file("image.bin", escapingImage(600)), "-p",
                 rfc2217 ? server.rfc2217Port() : server.rawPort()});
        SCOPED_TRACE(both(result));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_TRUE(device.waitForEvent(sim::EventKind::BlockRefused, 1s));
        EXPECT_TRUE(device.uploads().empty());
    }
}

TEST_F(Ser2netTest, CalibrateSendsExactlyTheOneCommandLine) {
    for (const bool rfc2217 : {false, true}) {
        sim::PtyDoser device;
        Ser2net server({device.path()});
        const ChildProcess::Result result =
            run({"calibrate", "-p", rfc2217 ? server.rfc2217Port() : server.rawPort(), "--channel",
                 "2", "--ph", "9"});
        EXPECT_EQ(result.exitCode, 0) << both(result);
        EXPECT_TRUE(device.waitForEvent(sim::EventKind::Calibration));
        EXPECT_EQ(device.received(), "#153\r");
    }
}

// Every byte value, both ways: through the raw port as it is, through RFC 2217 with 0xFF doubled
// on the wire and made single again by the server and by us.
TEST_F(Ser2netTest, EveryByteValuePassesBothWays) {
    std::string all;
    for (int value = 0; value < 256; ++value) {
        all.push_back(static_cast<char>(value));
    }
    for (const bool rfc2217 : {false, true}) {
        PtyDevice device;
        device.setScript([](PtyDevice& self, std::string_view chunk) { self.send(chunk); });
        Ser2net server({device.path()});
        serial::DevicePort port(rfc2217 ? server.rfc2217Port() : server.rawPort());
        port.SetActive(true);
        port.WriteAnsiString(all);
        std::string echoed;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (echoed.size() < all.size() && std::chrono::steady_clock::now() < deadline) {
            echoed += port.ReadAnsiString();
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(device.transcript(), all) << rfc2217;
        EXPECT_EQ(echoed, all) << rfc2217;
    }
}

TEST_F(Ser2netTest, ServerStoppedMidBlockIsAPortErrorAdvisingRescueMode) {
    for (const bool rfc2217 : {false, true}) {
        sim::Options options;
        options.faults.replyAfter = 300ms; // keeps each block in flight for a while
        sim::PtyDoser device(options);
        Ser2net server({device.path()});
        ChildProcess upload({kCli, "upload", file("image.bin", escapingImage(3000)), "-p",
                             rfc2217 ? server.rfc2217Port() : server.rawPort()},
                            {{"HOME", folder.path().toStdString()}});
        ASSERT_TRUE(device.waitForEvent(sim::EventKind::BlockAccepted, 20s));
        server.stop();
        const ChildProcess::Result result = upload.wait();
        SCOPED_TRACE(both(result));
        EXPECT_EQ(result.exitCode, 3);
        EXPECT_NE(result.err.find("ended during the upload"), std::string::npos);
        EXPECT_NE(result.err.find("Rescue mode"), std::string::npos);
    }
}

TEST_F(Ser2netTest, PortWithNothingListeningIsRefusedNamingHostAndPort) {
    const std::string port = std::to_string(freeTcpPort());
    for (const std::string scheme : {"socket://", "rfc2217://"}) {
        const std::string text = scheme + "127.0.0.1:" + port;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"upload", file("image.bin", "0123456789AB"), "-p", text},
              std::vector<std::string>{"calibrate", "-p", text, "--channel", "1", "--ph", "7"}}) {
            const ChildProcess::Result result = run(args);
            SCOPED_TRACE(both(result));
            EXPECT_EQ(result.exitCode, 3);
            EXPECT_NE(result.err.find(text + ": 127.0.0.1:" + port + ": "), std::string::npos);
            EXPECT_NE(result.err.find("is ser2net running on 127.0.0.1, and is " + port +
                                      " its port for this device?"),
                      std::string::npos);
        }
    }
}

// ser2net admits one client to a port: the second is turned away at the open, and told why.
TEST_F(Ser2netTest, SecondClientOfAPortIsTurnedAwayAtOpen) {
    for (const bool rfc2217 : {false, true}) {
        sim::PtyDoser device;
        Ser2net server({device.path()});
        const std::string text = rfc2217 ? server.rfc2217Port() : server.rawPort();
        serial::DevicePort first(text), second(text);
        first.SetActive(true);
        try {
            second.SetActive(true);
            ADD_FAILURE() << text << ": the second client was let in";
        } catch (const serial::EComError& error) {
            EXPECT_EQ(error.Operation, serial::PortOperation::Open) << error.what();
            const std::vector<std::string> lines =
                hints::hintsFor(error, hints::Activity::Upload, {"press the switch"});
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_NE(lines[1].find("one connection at a time"), std::string::npos) << lines[1];
        }
        EXPECT_FALSE(second.Active());
        EXPECT_TRUE(first.Active());
    }
}

TEST(NetPortErrors, NameHostAndPortAndTheOperation) {
    struct Case {
        std::string text;
        serial::PortOperation operation;
        int errorCode;
        std::string hint;
    };
    const std::string port = std::to_string(freeTcpPort());
    const Case cases[] = {
        {"rfc2217://127.0.0.1:" + port, serial::PortOperation::Open, ECONNREFUSED,
         "is ser2net running on 127.0.0.1, and is " + port + " its port for this device?"},
        {"socket://[::1]:" + port, serial::PortOperation::Open, ECONNREFUSED,
         "is ser2net running on ::1, and is " + port + " its port for this device?"},
        {"socket://no-such-host.invalid:" + port, serial::PortOperation::Resolve, 0,
         "no-such-host.invalid"},
    };
    for (const Case& c : cases) {
        serial::DevicePort device(c.text);
        try {
            device.SetActive(true);
            ADD_FAILURE() << c.text << " opened";
        } catch (const serial::EComError& error) {
            if (c.errorCode == ECONNREFUSED && error.ErrorCode == EADDRNOTAVAIL) {
                continue; // a machine without IPv6 on its loopback
            }
            EXPECT_EQ(error.Operation, c.operation) << c.text << ": " << error.what();
            EXPECT_EQ(error.ErrorCode, c.errorCode) << c.text << ": " << error.what();
            EXPECT_EQ(error.DeviceName, c.text);
            EXPECT_NE(std::string(error.what()).find(":" + port + ": "), std::string::npos)
                << error.what();
            EXPECT_FALSE(device.Active());
            const std::vector<std::string> lines =
                hints::hintsFor(error, hints::Activity::Calibration, {"press the switch"});
            ASSERT_EQ(lines.size(), 2u) << c.text;
            EXPECT_EQ(lines[0], "Device: " + c.text);
            EXPECT_NE(lines[1].find(c.hint), std::string::npos) << lines[1];
        }
    }
}

TEST(NetPortErrors, ClosedPortRefusesReadsAndWrites) {
    serial::DevicePort port("rfc2217://127.0.0.1:1");
    EXPECT_THROW(port.WriteByte(0x7B), serial::EComError);
    EXPECT_THROW(port.ReadAnsiString(), serial::EComError);
}

// ---- The window --------------------------------------------------------------------------

class Ser2netWindow : public Ser2netTest, public WindowFixture {};

TEST_F(Ser2netWindow, ApplyStoresTheServerPortAsTypedAndCalibratesThroughIt) {
    PtyDevice listed; // a local device in the list, which a typed path would give way to
    fs::create_symlink(listed.path(), devices() + "cu.doser");
    for (const bool rfc2217 : {false, true}) {
        sim::PtyDoser device;
        Ser2net server({device.path()});
        const std::string text = rfc2217 ? server.rfc2217Port() : server.rawPort();
        TForm1& form = open();
        form.ComboEdit1->setText(QString::fromStdString(text));
        form.CornerButton3Click(form.CornerButton3);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        EXPECT_TRUE(form.vaComm1.Active());
        EXPECT_EQ(readSettings(), "\xEF\xBB\xBF[DOSER]\nCOM=" + text + "\n\n");
        form.Button1Click(form.Button1);
        EXPECT_TRUE(device.waitForEvent(sim::EventKind::Calibration));
        EXPECT_EQ(device.received(), "#150\r");
        window.reset(); // closes the connection before the server goes
    }
}

TEST_F(Ser2netWindow, ApplyToAServerThatIsNotThereShowsWhatToCheck) {
    const std::string port = std::to_string(freeTcpPort());
    TForm1& form = open();
    form.ComboEdit1->setText(QString::fromStdString("rfc2217://127.0.0.1:" + port));
    form.CornerButton3Click(form.CornerButton3);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QString::fromStdString("127.0.0.1:" + port)));
    EXPECT_TRUE(errors[0].contains(QString::fromStdString("is ser2net running on 127.0.0.1")));
    EXPECT_FALSE(form.vaComm1.Active());
}

} // namespace
