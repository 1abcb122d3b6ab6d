// zelmflash-cli run as its own process, as scripts and production lines run it, against devices
// on pseudo-terminals.
#include "ChildProcess.h"
#include "PtyDevice.h"
#include "settings/PortList.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>

namespace {

const std::string kCli = ZELMFLASH_CLI;

struct CliCase {
    std::vector<std::string> args;
    int exitCode;
    std::string outputHas; // in standard output or error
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
            EXPECT_NE((result.out + result.err).find(c.outputHas), std::string::npos);
        }
    }

    QTemporaryDir folder;
};

} // namespace

TEST_F(Cli, AnswersVersionHelpAndUsageErrors) {
    PtyDevice device;
    const std::string image = file("image.bin", 300);
    expectRuns({
        {{"--version"}, 0, "2.0"},
        {{"--help"}, 0, "130  interrupted"},
        {{"upload", "--help"}, 0, "--wake-timeout"},
        {{}, 64, "A subcommand is required"},
        {{"upload"}, 64, "IMAGE is required"},
        {{"upload", image, "--wake-timeout", "0"}, 64, "--wake-timeout"},
        {{"calibrate", "-p", device.path(), "--channel", "3", "--ph", "7"}, 64, "--channel"},
        {{"upload", image, "-p", device.path(), "-p", device.path()}, 64, "more than once"},
    });
    EXPECT_EQ(device.transcript(), "");
}

TEST_F(Cli, ImageThatCannotBeLoadedEndsTheRunBeforeAnyDeviceIsTouched) {
    PtyDevice device;
    expectRuns({
        {{"upload", folder.path().toStdString() + "/missing.bin", "-p", device.path()},
         4,
         "No such file or directory"},
        {{"upload", file("empty.bin", 0), "-p", device.path()}, 4, "empty"},
        {{"upload", file("large.bin", 256000), "-p", device.path()}, 4, "too large: 256000"},
    });
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

TEST_F(Cli, DeviceThatCannotBeOpenedIsAPortErrorNamingIt) {
    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    expectRuns({{{"upload", file("image.bin", 300), "-p", missing},
                 3,
                 missing + ": No such file or directory"},
                {{"calibrate", "-p", missing, "--channel", "1", "--ph", "7"},
                 3,
                 missing + ": No such file or directory"}});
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

TEST_F(Cli, PortsListsTheDevicesTheWindowWouldList) {
    std::string expected;
    for (const std::string& device : settings::findSerialDevices()) {
        expected += device + "\n";
    }
    const ChildProcess::Result result = run({"ports"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, expected);
}
