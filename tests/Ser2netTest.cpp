// Ports behind Debian's ser2net, run on 127.0.0.1 with the simulator's pseudo-terminals behind
// it: the command line and the window, raw and with RFC 2217, against the real server.
#include "Ser2net.h"

#include "ChildProcess.h"
#include "ExitedWith.h"
#include "HostileServer.h"
#include "PtyDevice.h"
#include "WindowFixture.h"
#include "app/Language.h"
#include "app/PortBox.h"
#include "hints/Hints.h"
#include "net/NetPort.h"
#include "ports/PortFactory.h"
#include "serial/ComError.h"
#include "sim/PtyDoser.h"

#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string kCli = ZELMFLASH_CLI;
const std::string kSim = ZELMFLASH_SIM_PROGRAM;

// The byte and the block size that withFiller uses to work out what a device should have stored.
constexpr char kSub = 0x1A;
constexpr std::size_t kBlockBytes = 128;

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string,
// so a comparison with an image then fails.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

/// An image that shows any escaping fault: Telnet's IAC (0xFF) and CR (0x0D), also as the pairs
/// CR NUL and CR LF that a Telnet peer in text mode would rewrite.
std::string escapingImage(std::size_t size) {
    // The length 9 is given because the pattern holds a NUL, at which a plain C string would end.
    const std::string pattern("\xFF\x0D\xFF\xFF\x0D\x00\x0D\x0A\xFF", 9);
    std::string image;
    while (image.size() < size) {
        image += pattern;
    }
    // Whole patterns may overshoot the size: for 1000 bytes, 112 patterns make 1008, and the last
    // 8 bytes are cut off.
    image.resize(size);
    return image;
}

// The image as the device stores it, filled up to whole blocks. 1000 bytes leave 104 in the last
// block, so 24 filler bytes bring it to 1024. An image that already ends on a block boundary would
// get a whole block of 128 filler bytes.
std::string withFiller(const std::string& image) {
    return image + std::string(kBlockBytes - image.size() % kBlockBytes, kSub);
}

/// zelmflash-sim as its own process, reached through a link in folder.
class SimulatorProcess {
public:
    SimulatorProcess(const std::string& folder, const std::string& name,
                     std::vector<std::string> flags = {})
        : link_(folder + "/" + name), out_(folder + "/" + name + ".out") {
        // Link and output file are both named after the device, so several simulators can share
        // one folder as long as their names differ.
        std::vector<std::string> args = {kSim, "--link", link_, "--out", out_};
        args.insert(args.end(), flags.begin(), flags.end());
        process_ = std::make_unique<ChildProcess>(args);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        // The link must exist before its path is handed to a server or to the command line. The
        // wait ends after 10 s even without it, and the test then fails on its own checks.
        while (!fs::exists(link_) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(10ms);
        }
    }
    // Asks the simulator to end and waits for it, so no process outlives the test or still writes
    // into its folder.
    ~SimulatorProcess() {
        process_->signal(SIGTERM);
        process_->wait();
    }

    const std::string& path() const { return link_; }
    // Reads the output file anew at each call, so it is meant for after the upload has ended.
    std::string uploaded() const { return readFile(out_); }

private:
    std::string link_;
    std::string out_;
    std::unique_ptr<ChildProcess> process_;
};

// Gives each test a temporary folder for images, links and traces, and runs the command line in
// it. Classes derived from this one inherit the skip in SetUp, so the HostileServerTest cases are
// also skipped on a machine without ser2net.
class Ser2netTest : public ::testing::Test {
protected:
    void SetUp() override { SKIP_WITHOUT_SER2NET(); }

    std::string file(const std::string& name, const std::string& bytes) const {
        const std::string path = folder.path().toStdString() + "/" + name;
        // The stream is a temporary, closed at the end of the statement, so the file is complete
        // when its path goes to another process.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    ChildProcess::Result run(std::vector<std::string> args) const {
        // The arguments come without the program; it is put in front here. HOME is the test's
        // folder, so what the program looks up through HOME is not the developer's own.
        args.insert(args.begin(), kCli);
        return runProcess(args, {{"HOME", folder.path().toStdString()}});
    }

    QTemporaryDir folder;
};

// Both output streams in one text, for failure messages and for searches that should not depend on
// which stream was used.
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
    EXPECT_TRUE(exitedWith(result, 0));
    for (const SimulatorProcess* device : {&raw, &telnet, &local}) {
        EXPECT_EQ(device->uploaded(), withFiller(image)) << device->path();
    }
}

// The answer comes back through the server with the round trip, and through RFC 2217 among the
// server's own commands: the wait for it goes on until the data are in.
TEST_F(Ser2netTest, FastTransferReachesDosersBehindTheServerByteForByte) {
    const std::string dir = folder.path().toStdString();
    SimulatorProcess raw(dir, "raw", {"--reply-after-ms", "5"});
    SimulatorProcess telnet(dir, "telnet", {"--reply-after-ms", "5"});
    Ser2net server({raw.path(), telnet.path()});
    const std::string image = escapingImage(1000);
    const ChildProcess::Result result =
        run({"upload", file("image.bin", image), "-p", server.rawPort(0), "-p",
             server.rfc2217Port(1), "--fast", "--json"});
    SCOPED_TRACE(both(result) + server.configuration());
    EXPECT_TRUE(exitedWith(result, 0));
    for (const SimulatorProcess* device : {&raw, &telnet}) {
        EXPECT_EQ(device->uploaded(), withFiller(image)) << device->path();
    }
    int fastRecords = 0;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        fastRecords += object.value("type", "") == "result" && object.value("fast", false);
    }
    EXPECT_EQ(fastRecords, 2);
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
        EXPECT_TRUE(exitedWith(result, 1));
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
        EXPECT_TRUE(exitedWith(result, 0)) << both(result);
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
        ports::DevicePort port(rfc2217 ? server.rfc2217Port() : server.rawPort());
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
        EXPECT_TRUE(exitedWith(result, 3));
        EXPECT_NE(result.err.find("ended during the upload"), std::string::npos);
        EXPECT_NE(result.err.find("Rescue mode"), std::string::npos);
    }
}

TEST_F(Ser2netTest, PortWithNothingListeningIsRefusedNamingHostAndPort) {
    const std::string port = std::to_string(freeTcpPort());
    const std::string image = file("image.bin", std::string(12, '\xA5'));
    for (const std::string scheme : {"socket://", "rfc2217://"}) {
        const std::string text = scheme + "127.0.0.1:" + port;
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"upload", image, "-p", text},
              std::vector<std::string>{"calibrate", "-p", text, "--channel", "1", "--ph", "7"}}) {
            const ChildProcess::Result result = run(args);
            SCOPED_TRACE(both(result));
            EXPECT_TRUE(exitedWith(result, 3));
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
        ports::DevicePort first(text), second(text);
        first.SetActive(true);
        try {
            second.SetActive(true);
            ADD_FAILURE() << text << ": the second client was let in";
        } catch (const serial::EComError& error) {
            EXPECT_EQ(error.operation, serial::PortOperation::Open) << error.what();
            const std::vector<std::string> lines =
                hints::hintsFor(error, hints::Activity::Upload, {"press the switch"});
            ASSERT_EQ(lines.size(), 3u);
            EXPECT_NE(lines[1].find("one connection at a time"), std::string::npos) << lines[1];
            EXPECT_EQ(lines[2], "Nothing was sent to the device.");
            EXPECT_EQ(error.refusal, serial::ServerRefusal::TurnedAway);
            EXPECT_EQ(error.serverText, "Port already in use");
        }
        EXPECT_FALSE(second.Active());
        EXPECT_TRUE(first.Active());
    }
}

// A server that cannot open its device says so; that, not a busy port, is what the user hears,
// on both kinds of port.
TEST_F(Ser2netTest, AServerThatCannotOpenItsDeviceIsTurningAwayWithItsOwnWords) {
    Ser2net server({folder.path().toStdString() + "/no-such-device"});
    for (const std::string& text : {server.rawPort(), server.rfc2217Port()}) {
        ports::DevicePort port(text);
        try {
            port.SetActive(true);
            port.renewIfEnded(); // a raw port may pass the open before the words come
            ADD_FAILURE() << text << ": let in";
        } catch (const serial::EComError& error) {
            EXPECT_EQ(error.refusal, serial::ServerRefusal::TurnedAway) << error.what();
            EXPECT_NE(error.serverText.find("open"), std::string::npos) << error.serverText;
            const std::vector<std::string> lines =
                hints::hintsFor(error, hints::Activity::Upload, {"press the switch"});
            ASSERT_EQ(lines.size(), 3u) << text;
            EXPECT_NE(lines[1].find("cannot open its serial device"), std::string::npos)
                << lines[1];
        }
    }
}

// A port text of the wrong kind is found out before the reset line: nothing of the exchange
// reaches the device, and the advice names the text to use.
TEST_F(Ser2netTest, APortOfTheOtherKindIsRefusedBeforeTheExchangeNamingTheRightText) {
    sim::PtyDoser device;
    Ser2net server({device.path()});
    const std::string rawEndpoint = server.rawPort().substr(std::string("socket://").size());
    const std::string telnetEndpoint =
        server.rfc2217Port().substr(std::string("rfc2217://").size());
    const struct {
        std::string text;
        std::string advice;
    } cases[] = {
        {"rfc2217://" + rawEndpoint, "socket://" + rawEndpoint},
        {"socket://" + telnetEndpoint, "rfc2217://" + telnetEndpoint},
    };
    for (const auto& c : cases) {
        const ChildProcess::Result result =
            run({"upload", file("image.bin", escapingImage(600)), "-p", c.text});
        SCOPED_TRACE(both(result));
        EXPECT_TRUE(exitedWith(result, 3));
        EXPECT_NE(result.err.find("name it " + c.advice), std::string::npos);
        EXPECT_EQ(device.received().find("#100"), std::string::npos);
        EXPECT_TRUE(device.uploads().empty());
    }
}

// ---- Servers that misbehave --------------------------------------------------------------

class HostileServerTest : public Ser2netTest {};

// Silence is no acceptance: however late the server's refusal comes within a connection's
// round trips, the run says that nothing was sent and what the server said.
TEST_F(HostileServerTest, AClientTurnedAwayLateIsToldNothingWasSent) {
    using namespace std::chrono_literals;
    for (const auto delay : {0ms, 300ms}) {
        for (const bool upload : {false, true}) {
            HostileServer server(HostileServer::turnAwayAfter(delay, "Port already in use\r\n"));
            const std::vector<std::string> args =
                upload ? std::vector<std::string>{"upload",
                                                  file("image.bin", escapingImage(600)),
                                                  "-p",
                                                  server.socketText(),
                                                  "--wake-timeout",
                                                  "2"}
                       : std::vector<std::string>{
                             "calibrate", "-p", server.socketText(), "--channel", "1", "--ph", "7"};
            const ChildProcess::Result result = run(args);
            SCOPED_TRACE(args[0] + " refused after " + std::to_string(delay.count()) + " ms\n" +
                         both(result));
            EXPECT_TRUE(exitedWith(result, 3));
            EXPECT_NE(result.err.find("Port already in use"), std::string::npos);
            EXPECT_NE(result.err.find("Nothing was sent to the device."), std::string::npos);
            EXPECT_EQ(both(result).find("sent #150"), std::string::npos);
            EXPECT_EQ(result.err.find("Rescue"), std::string::npos);
        }
    }
}

// A server that sends without pause holds neither the memory nor the time of the run: reads,
// records and trace lines are bounded, and the wake timeout is counted on the clock. The memory
// is what the flood adds to the program at rest: a sanitizer build's own size at rest (some
// 40 MiB, with every command's options instantiated) is not the flood's.
TEST_F(HostileServerTest, AFloodingServerEndsTheUploadWithBoundedMemoryAndOutput) {
    const long atRestKiB = run({"--version"}).peakMemoryKiB;
    HostileServer server(HostileServer::flood(std::chrono::seconds(60)));
    const std::string trace = folder.path().toStdString() + "/trace.txt";
    const ChildProcess::Result result =
        run({"upload", file("image.bin", escapingImage(600)), "-p", server.socketText(),
             "--wake-timeout", "2", "--json", "--trace", trace});
    SCOPED_TRACE(result.err.substr(0, 2000));
    EXPECT_TRUE(exitedWith(result, 2)); // what floods in holds no NAK
    EXPECT_LT(result.peakMemoryKiB - atRestKiB, 128 * 1024);
    std::istringstream lines(result.out);
    std::size_t records = 0;
    for (std::string line; std::getline(lines, line); ++records) {
        EXPECT_LT(line.size(), 4096u);
        EXPECT_TRUE(nlohmann::json::accept(line)) << line.substr(0, 200);
    }
    EXPECT_GT(records, 0u);
    EXPECT_LT(fs::file_size(trace), 1024u * 1024u);
}

TEST(NetPortFlood, EachReadTakesABoundedPart) {
    HostileServer server(HostileServer::flood(std::chrono::seconds(20)));
    ports::DevicePort port(server.socketText());
    port.SetActive(true);
    for (int read = 0; read < 50; ++read) {
        EXPECT_LE(port.ReadAnsiString().size(), net::TcpSocket::kMaxReceiveBytes);
    }
}

// A server that will not set the line is used all the same, with a warning and a field in the
// record: a server set up for the Doser works at its own settings.
TEST_F(HostileServerTest, ATelnetServerWithoutTheComPortOptionIsUsedWithAWarning) {
    HostileServer server(HostileServer::telnetWithoutComPort(std::chrono::seconds(20)));
    const ChildProcess::Result result =
        run({"calibrate", "-p", server.rfc2217Text(), "--channel", "2", "--ph", "9", "--json"});
    SCOPED_TRACE(both(result));
    EXPECT_TRUE(exitedWith(result, 0));
    EXPECT_NE(result.err.find("did not set the line to 19200 baud 8N1"), std::string::npos);
    const nlohmann::json record = nlohmann::json::parse(result.out);
    EXPECT_EQ(record.at("line_set"), false);
    EXPECT_EQ(record.at("outcome"), "sent");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (server.received().find("#153\r") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_NE(server.received().find("#153\r"), std::string::npos);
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
        ports::DevicePort device(c.text);
        try {
            device.SetActive(true);
            ADD_FAILURE() << c.text << " opened";
        } catch (const serial::EComError& error) {
            if (c.errorCode == ECONNREFUSED && error.ErrorCode == EADDRNOTAVAIL) {
                continue; // a machine without IPv6 on its loopback
            }
            EXPECT_EQ(error.operation, c.operation) << c.text << ": " << error.what();
            EXPECT_EQ(error.ErrorCode, c.errorCode) << c.text << ": " << error.what();
            EXPECT_EQ(error.deviceName, c.text);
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
    ports::DevicePort port("rfc2217://127.0.0.1:1");
    EXPECT_THROW(port.WriteByte(0x7B), serial::EComError);
    EXPECT_THROW(port.ReadAnsiString(), serial::EComError);
}

// ---- The window --------------------------------------------------------------------------

class Ser2netWindow : public Ser2netTest, public WindowFixture {
protected:
    /// The window, with text typed into the port box and Apply pressed.
    TForm1& appliedTo(const std::string& text) {
        TForm1& form = open();
        form.ComboEdit1->setText(QString::fromStdString(text));
        // Calls the button's handler directly, so Apply has finished when this returns and the
        // test can look at errors and at the port.
        form.CornerButton3Click(form.CornerButton3);
        return form;
    }
};

TEST_F(Ser2netWindow, ApplyStoresTheServerPortAsTypedAndCalibratesThroughIt) {
    PtyDevice listed; // a local device in the list, which a typed path would give way to
    // The link puts a local device into the folder the window lists, so the test shows that a
    // typed server address is not replaced by a listed one.
    fs::create_symlink(listed.path(), devices() + "cu.doser");
    for (const bool rfc2217 : {false, true}) {
        sim::PtyDoser device;
        Ser2net server({device.path()});
        const std::string text = rfc2217 ? server.rfc2217Port() : server.rawPort();
        TForm1& form = appliedTo(text);
        EXPECT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        EXPECT_TRUE(form.vaComm1.Active());
        // The whole settings file is compared: byte order mark, section and the port text exactly
        // as typed, with its scheme.
        EXPECT_EQ(readSettings(), "\xEF\xBB\xBF[DOSER]\nCOM=" + text + "\n\n");
        form.Button1Click(form.Button1);
        EXPECT_TRUE(device.waitForEvent(sim::EventKind::Calibration));
        // The device received this one line only, so neither Apply nor opening the port sent it
        // anything.
        EXPECT_EQ(device.received(), "#150\r");
        window.reset(); // closes the connection before the server goes
    }
}

// A failed Apply must show exactly one message, with host and port and what to check, and must
// leave the port closed.
TEST_F(Ser2netWindow, ApplyToAServerThatIsNotThereShowsWhatToCheck) {
    const std::string port = std::to_string(freeTcpPort());
    TForm1& form = appliedTo("rfc2217://127.0.0.1:" + port);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QString::fromStdString("127.0.0.1:" + port)));
    EXPECT_TRUE(errors[0].contains(QString::fromStdString("is ser2net running on 127.0.0.1")));
    EXPECT_FALSE(form.vaComm1.Active());
}

// After Apply the port stays open; a server restarted meanwhile has ended that connection
// without a write noticing. A calibration makes it again, once, and reaches the device; with
// the server gone it says what to do.
TEST_F(Ser2netWindow, CalibrationAfterTheServerRestartedReachesTheDevice) {
    for (const bool rfc2217 : {false, true}) {
        sim::PtyDoser device;
        Ser2net server({device.path()});
        const std::string text = rfc2217 ? server.rfc2217Port() : server.rawPort();
        TForm1& form = appliedTo(text);
        ASSERT_TRUE(errors.isEmpty()) << errors.join(' ').toStdString();
        // Same ports, new process: the window still holds a connection that the old server has
        // ended.
        server.restart();
        form.Button1Click(form.Button1);
        EXPECT_TRUE(errors.isEmpty()) << text << ": " << errors.join(' ').toStdString();
        EXPECT_TRUE(device.waitForEvent(sim::EventKind::Calibration)) << text;
        // An exact match shows that making the connection again did not send the command twice.
        EXPECT_EQ(device.received(), "#150\r") << text;

        server.stop();
        // Now no server is there to connect to, so this click must show one error and send
        // nothing: the device's record stays at the first command.
        form.Button3Click(form.Button3);
        ASSERT_EQ(errors.size(), 1) << text;
        EXPECT_TRUE(errors[0].contains("is ser2net running")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains("Apply")) << errors[0].toStdString();
        EXPECT_EQ(device.received(), "#150\r") << text;
        // The next round expects an empty list again.
        errors.clear();
        window.reset();
    }
}

// The network's errors and their advice speak the window's language, as the local port's do;
// the server's own words stay as it said them.
TEST_F(Ser2netWindow, NetworkErrorsAndTheirAdviceSpeakTheWindowsLanguage) {
    // Each case holds a language and three texts expected in it: the closed connection with the
    // server's words left in English, the line that nothing was sent, and the start of the ser2net
    // question.
    const struct {
        const char* language;
        const char* closed;
        const char* nothingSent;
        const char* refused;
    } cases[] = {
        {"de", "der Server hat die Verbindung beendet („Port already in use“)",
         "An das Gerät wurde nichts gesendet.", "Läuft ser2net auf 127.0.0.1"},
        {"es", "el servidor cerró la conexión («Port already in use»)",
         "No se envió nada al dispositivo.", "¿se ejecuta ser2net en 127.0.0.1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        ASSERT_TRUE(app::useLanguage(QString::fromLatin1(c.language)));
        HostileServer server(HostileServer::turnAwayAfter(0ms, "Port already in use\r\n"));
        // An address where nothing listens gives the refused connection; the hostile server gives
        // one that is accepted and then ended. The two take different messages, so both are tried
        // in each language.
        const std::string nobody = "socket://127.0.0.1:" + std::to_string(freeTcpPort());
        for (const std::string& text : {server.socketText(), nobody}) {
            // Cleared for each text, as exactly one message is expected from each Apply.
            errors.clear();
            appliedTo(text);
            ASSERT_EQ(errors.size(), 1) << text;
            const std::string shown = errors[0].toStdString();
            if (text == nobody) {
                EXPECT_NE(shown.find(c.refused), std::string::npos) << shown;
            } else {
                EXPECT_NE(shown.find(c.closed), std::string::npos) << shown;
                EXPECT_NE(shown.find(c.nothingSent), std::string::npos) << shown;
            }
            window.reset();
        }
    }
    // The language stays set beyond this test, so English is put back for tests that run later in
    // the same process.
    app::useLanguage(QStringLiteral("en"));
}

} // namespace
