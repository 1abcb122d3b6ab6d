// zelmflash-cli run as its own process, as scripts and production lines run it, against devices
// on pseudo-terminals.
#include "ChildProcess.h"
#include "ExitedWith.h"
#include "Pipe.h"
#include "PtyDevice.h"
#include "UnreadableFile.h"
#include "cli/HelpText.h"
#include "cli/JsonRecords.h"
#include "cli/PortListFile.h"
#include "ports/PortInfo.h"
#include "sim/PtyDoser.h"
#include "text/Sha256.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <poll.h>
#include <pty.h>
#include <regex>
#include <set>
#include <sstream>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// The first element of every argument list that starts the program. run() puts it in front itself,
// while a test that builds its own ChildProcess, to signal it or to choose its standard output,
// has to add it.
const std::string kCli = ZELMFLASH_CLI;

// One run and what it must end with. args leaves out the program, which run() adds; with an empty
// outputHas only the exit code is checked.
struct CliCase {
    std::vector<std::string> args;
    int exitCode;
    std::vector<std::string> outputHas; // in standard output or error
};

// googletest builds this fixture anew for each test, so each has a folder of its own. The folder
// is also the HOME of the programs that run() starts, which is where they look for zelmdev.conf: a
// test can write, spoil or leave out the settings file without touching those of the user who runs
// the tests.
class Cli : public ::testing::Test {
protected:
    // Writes the given number of bytes, all 0xA5, and returns the path. The stream is a temporary,
    // so it is flushed and closed at the end of its statement, before a program can read the file.
    // A size of 0 leaves an empty file, and a file of the same name is replaced.
    std::string file(const std::string& name, std::size_t bytes) const {
        const std::string path = folder.path().toStdString() + "/" + name;
        std::ofstream(path, std::ios::binary) << std::string(bytes, '\xA5');
        return path;
    }

    // Returns only once the program has ended, so a test that must act while it runs starts a
    // ChildProcess instead. args is a copy because the program's path is inserted in front of it.
    ChildProcess::Result run(std::vector<std::string> args) const {
        args.insert(args.begin(), kCli);
        return runProcess(args, {{"HOME", folder.path().toStdString()}});
    }

    // Runs the cases in order and goes on after one that fails, as its checks are EXPECT and not
    // ASSERT. Each part is looked for in standard output and standard error joined, so a case does
    // not say which of the two streams it came from; a test that cares reads result.out or
    // result.err itself. The trace adds both streams to any failure of the case.
    void expectRuns(const std::vector<CliCase>& cases) const {
        for (const CliCase& c : cases) {
            const ChildProcess::Result result = run(c.args);
            SCOPED_TRACE(result.out + result.err);
            EXPECT_TRUE(exitedWith(result, c.exitCode));
            for (const std::string& part : c.outputHas) {
                EXPECT_NE((result.out + result.err).find(part), std::string::npos) << part;
            }
        }
    }

    // Deleted with its content when the fixture goes, which is after the locals of the test body:
    // programs and simulated devices declared there have ended before their files disappear.
    QTemporaryDir folder;
};

} // namespace

// One device serves all the cases, and its transcript has to be empty at the end: a usage error
// (64) must be found before anything is written to a port. The case that ends with 3 is the one
// whose arguments are all valid, and it names a device that does not exist.
TEST_F(Cli, AnswersVersionHelpAndUsageErrors) {
    PtyDevice device;
    // 300 bytes lie between the smallest image that can be sent (11) and the largest (255999), so
    // no case can end with 4 for its image and hide the option it is about.
    const std::string image = file("image.bin", 300);
    expectRuns({
        {{"--version"}, 0, {ZELMFLASH_VERSION}},
        {{"--help"}, 0, {"130  interrupted"}},
        {{"upload", "--help"}, 0, {"--wake-timeout"}},
        // Windows' own way of asking, and the question mark after a dash.
        {{"/?"}, 0, {"130  interrupted"}},
        {{"-?"}, 0, {"130  interrupted"}},
        {{"upload", "/?"}, 0, {"--wake-timeout"}},
        {{"calibrate", "-?"}, 0, {"--channel"}},
        {{}, 64, {"A subcommand is required"}},
        {{"upload"}, 64, {"IMAGE is required"}},
        {{"upload", image, "--wake-timeout", "0.05"}, 64, {"--wake-timeout"}},
        {{"upload", image, "--wake-timeout", "-1"}, 64, {"--wake-timeout"}},
        // 0 is no limit, taken; the missing device then ends the run.
        {{"upload", image, "-p", image + ".missing", "--wake-timeout", "0"}, 3, {"missing"}},
        {{"calibrate", "-p", device.path(), "--channel", "3", "--ph", "7"}, 64, {"--channel"}},
        {{"upload", image, "-p", device.path(), "-p", device.path()}, 64, {"more than once"}},
        {{"bogus", "-p", device.path()}, 64, {"unknown command \"bogus\""}},
        // An unset shell variable must never stand for a value nobody gave.
        {{"calibrate", "-p", device.path(), "--channel", "", "--ph", ""}, 64, {"--channel"}},
        {{"calibrate", "-p", device.path(), "--channel", "1", "--ph", ""}, 64, {"--ph"}},
        {{"calibrate", "-p", device.path(), "--channel", "1x", "--ph", "7"}, 64, {"--channel"}},
        {{"calibrate", "-p", "", "--channel", "1", "--ph", "7"}, 64, {"--port"}},
        {{"upload", "", "-p", device.path()}, 64, {"IMAGE"}},
        {{"upload", image, "-p", ""}, 64, {"--port"}},
        {{"upload", image, "-p", device.path(), "--trace", ""}, 64, {"--trace"}},
        {{"upload", image, "-p", device.path(), "--wake-timeout", ""}, 64, {"--wake-timeout"}},
        {{"upload", image, "-p", device.path(), "--wake-timeout", "nan"}, 64, {"--wake-timeout"}},
        {{"upload", image, "-p", device.path(), "--wake-timeout", "inf"}, 64, {"--wake-timeout"}},
    });
    EXPECT_EQ(device.transcript(), "");
}

// A trace is a file the run writes, so its name is compared with what the run reads or opens. The
// image and the device are clashes between two arguments; the null device and the folder are wrong
// by themselves, because they are no regular files.
TEST_F(Cli, TraceThatWouldOverwriteTheImageOrADeviceIsAUsageError) {
    PtyDevice device;
    const std::string image = file("image.bin", 300);
    expectRuns({
        {{"upload", image, "-p", device.path(), "--trace", image}, 64, {"--trace", "image.bin"}},
        {{"upload", image, "-p", device.path(), "--trace", device.path()}, 64, {"--trace"}},
        {{"upload", image, "-p", device.path(), "--trace", "/dev/null"},
         64,
         {"not a regular file"}},
        {{"upload", image, "-p", device.path(), "--trace", folder.path().toStdString()},
         64,
         {"not a regular file"}},
    });
    EXPECT_EQ(device.transcript(), "");
    // A trace opened before the refusal would have emptied the image. The 300 bytes are what
    // file() wrote, so the four refused runs left it alone.
    EXPECT_EQ(std::filesystem::file_size(image), 300u);
}

// Printing is all these commands do, so lost output is a failure of the whole run and gives 1. An
// upload in the same position has still done its work and keeps 0, as
// UploadWhoseOutputIsGoneFinishesAndSaysSo checks.
TEST_F(Cli, CommandsThatOnlyPrintFailWhenTheirOutputCannotBeWritten) {
    // /dev/full can be opened like any file, but each write to it fails with ENOSPC, as on a full
    // disk. The program gets it as standard output through ChildProcess's third argument;
    // close-on-exec keeps the descriptor from also being inherited under its own number.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {kCli, "--version"}, {kCli, "--help"}, {kCli, "upload", "--help"}}) {
        SCOPED_TRACE(args.back());
        const ChildProcess::Result result = ChildProcess(args, {}, full).wait();
        EXPECT_TRUE(exitedWith(result, 1));
        // Standard error is the stream left to report on, since standard output is the one that
        // fails here.
        EXPECT_NE(result.err.find("cannot write standard output"), std::string::npos) << result.err;
    }
    ::close(full);
}

// The device exists and could be opened, so only the order of the program's steps keeps it
// untouched: the image is judged first, and its code 4 ends the run. The sizes sit at the limits:
// 10 bytes is one below the smallest image of 11, and 256000 is one above the largest of 255999.
TEST_F(Cli, ImageThatCannotBeLoadedEndsTheRunBeforeAnyDeviceIsTouched) {
    PtyDevice device;
    expectRuns({
        {{"upload", folder.path().toStdString() + "/missing.bin", "-p", device.path()},
         4,
         {"No such file or directory"}},
        {{"upload", file("empty.bin", 0), "-p", device.path()}, 4, {"can be sent has 11 bytes"}},
        {{"upload", file("tiny.bin", 10), "-p", device.path()}, 4, {"It has 10 bytes"}},
        {{"upload", file("large.bin", 256000), "-p", device.path()}, 4, {"too large: 256000"}},
    });
    // Gives a stray byte 200 ms to come through the pseudo-terminal before the device counts as
    // untouched. The programs have ended by now, so nothing can be written later than that.
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

// portsInList works on the text alone and opens nothing, so the rows need neither a file nor a
// device. Reading the file, and refusing one that names no port, is tested with the program itself
// further down.
TEST(PortListFile, NamesOnePortALineWithoutCommentsBlankLinesOrSurroundingWhiteSpace) {
    struct Row {
        std::string text;
        std::vector<std::string> ports;
    };
    // A # starts a comment even in the middle of a word, so "auto#comment" gives "auto". The
    // carriage return of a Windows line end is trimmed like a blank or a tab. The last row puts
    // the byte-order mark at the start of the second line, where it is no mark any more: it stays
    // part of the name.
    const Row rows[] = {
        {"", {}},
        {"# the fleet of hall 2\n\n   \n\t# none yet\n", {}},
        {"/dev/ttyUSB0", {"/dev/ttyUSB0"}},
        {"/dev/ttyUSB0\nsocket://127.0.0.1:3001\n", {"/dev/ttyUSB0", "socket://127.0.0.1:3001"}},
        {"  rfc2217://[::1]:3001  # bench 1\r\n\r\n\tusb:0403:6001:A9\t\r\n",
         {"rfc2217://[::1]:3001", "usb:0403:6001:A9"}},
        {"#/dev/ttyUSB0\nauto#comment", {"auto"}},
        // What Notepad writes: a byte-order mark before the first line, which is no part of it.
        {"\xEF\xBB\xBF/dev/ttyUSB0\r\n/dev/ttyUSB1\r\n", {"/dev/ttyUSB0", "/dev/ttyUSB1"}},
        {"\xEF\xBB\xBF# hall 2\n/dev/ttyUSB0", {"/dev/ttyUSB0"}},
        {"\xEF\xBB\xBF", {}},
        {"/dev/ttyUSB0\n\xEF\xBB\xBF/dev/ttyUSB1", {"/dev/ttyUSB0", "\xEF\xBB\xBF/dev/ttyUSB1"}},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(cli::portsInList(row.text), row.ports) << row.text;
    }
}

// A list that gives no port is a mistake in the command line (64), not a port that failed (3). The
// first -p names a device that is there, and even so the whole run is refused and that device gets
// no byte.
TEST_F(Cli, PortListThatCannotBeReadOrNamesNoPortIsAUsageErrorNamingIt) {
    PtyDevice device;
    const std::string imagePath = file("image.bin", 300);
    const std::string folderPath = folder.path().toStdString();
    std::ofstream(folderPath + "/comments.txt") << "# hall 2\n\n  # nothing yet\n";
    // A file that is not there, a folder in place of a file, a file of comments and blank lines
    // only, and an empty file. The last two can be read well enough, but name no port.
    std::vector<std::string> lists = {folderPath + "/missing.txt", folderPath,
                                      folderPath + "/comments.txt", file("empty.txt", 0)};
    // An empty name means that no such file is to be had where the test runs; the other four cases
    // are then checked without it.
    if (const std::string unreadable = unreadableRegularFile(); !unreadable.empty()) {
        lists.push_back(unreadable);
    }
    for (const std::string& list : lists) {
        const ChildProcess::Result result =
            run({"upload", imagePath, "-p", device.path(), "-p", "@" + list});
        EXPECT_TRUE(exitedWith(result, 64)) << list;
        // The blank behind the path ends the match there, so the message has to name exactly this
        // list and not a longer path that begins the same way.
        EXPECT_NE(result.err.find("port list " + list + " "), std::string::npos) << result.err;
    }
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

// One run writes into at most 512 devices at once; a list that names more is refused before any
// device is touched, however long it is.
TEST_F(Cli, APortListOfMoreDevicesThanOneRunTakesIsAUsageErrorBeforeAnyIsTouched) {
    const std::string imagePath = file("image.bin", 300);
    const std::string list = folder.path().toStdString() + "/fleet.txt";
    // 512 is the largest number taken and 513 the first one refused; 10000 shows that length alone
    // changes nothing about the refusal. The accepted run still ends with 3, because 511 of its
    // devices do not exist, but it does write to the one that does.
    const struct {
        std::size_t devices;
        int exitCode;
        bool touched;
    } rows[] = {{512, 3, true}, {513, 64, false}, {10000, 64, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.devices) + " devices");
        PtyDevice device;
        std::ofstream names(list, std::ios::trunc);
        names << device.path() << "\n";
        // Starts at 1 because the real device, written first, is already one of the number: for
        // 512 the loop adds 511 names, ttyUSB1 to ttyUSB511, in a folder that does not exist.
        for (std::size_t i = 1; i < row.devices; ++i) {
            names << folder.path().toStdString() << "/missing/ttyUSB" << i << "\n";
        }
        // The stream lives until the end of the round, so without this close the last part of the
        // list could still be in its buffer when the program reads the file.
        names.close();
        // Nothing behind the one real device answers as a boot loader would. The short wake
        // timeout keeps the accepted run from waiting long for it.
        const ChildProcess::Result result =
            run({"upload", imagePath, "-p", "@" + list, "--wake-timeout", "0.5"});
        EXPECT_TRUE(exitedWith(result, row.exitCode));
        const std::string refusal = std::to_string(row.devices) +
                                    " devices are named; one run writes into at most 512 at once";
        // One line for both directions: the refusal has to be there when the device must stay
        // untouched, and must be missing when the run was accepted.
        EXPECT_EQ(result.err.find(refusal) != std::string::npos, !row.touched) << result.err;
        EXPECT_EQ(device.waitForBytes(1, std::chrono::milliseconds(200)), row.touched);
    }
}

// A name with characters a screen does not show is shown with them escaped wherever a message
// names it, so that it is told apart from the name it looks like.
TEST_F(Cli, PortNamesWithUnseenCharactersAreShownEscapedInEveryMessage) {
    const std::string imagePath = file("image.bin", 300);
    const std::string missing = folder.path().toStdString() + "/ttyUSB";
    // Some literals are cut in two because a \x escape in C++ takes every hexadecimal digit that
    // follows: "\xBF0" would be read as one number, while "\xBF" "0" is the byte and then the
    // digit. The first five names are paths of missing devices and end with 3. The last two are an
    // address and a USB name that are malformed, so they end with 64 before a device is looked
    // for.
    const struct {
        std::string port;
        std::string shown;
        int exitCode;
    } rows[] = {
        {missing + "\t0", missing + "\\x090", 3},
        {missing + "0\xE2\x80\x8B", missing + "0\\u200B", 3},
        {missing + "\xEF\xBB\xBF"
                   "0",
         missing + "\\uFEFF0", 3},
        {missing + "\x1B[2J0", missing + "\\x1B[2J0", 3},
        {missing + "\xFF"
                   "0",
         missing + "\\xFF0", 3},
        {"socket://doser\x7F-pi", "socket://doser\\x7F-pi", 64},
        {"usb:0403:60\xC2\xA0"
         "01",
         "usb:0403:60\\u00A001", 64},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        // Once alone and once beside a second missing device, since a run over several devices
        // names them in more places, such as the summary table.
        for (const bool several : {false, true}) {
            std::vector<std::string> args = {"upload", imagePath, "-p", row.port};
            if (several) {
                args.insert(args.end(), {"-p", missing + "-other"});
            }
            const ChildProcess::Result result = run(args);
            EXPECT_TRUE(exitedWith(result, row.exitCode));
            const std::string output = result.out + result.err;
            EXPECT_NE(output.find(row.shown), std::string::npos) << output;
            // The bare name must be nowhere in either stream. A single message that printed it
            // unescaped would fail here, even with the escaped form standing next to it.
            EXPECT_EQ(output.find(row.port), std::string::npos) << output;
        }
    }
}

// Something that stands where the settings file belongs but is no file is named as the file
// that cannot be read, as one of more than 1 MiB is; the upload then needs its device named.
TEST_F(Cli, ASettingsFileThatIsNoRegularFileIsNamedAndRefused) {
    const std::string settings = folder.path().toStdString() + "/zelmdev.conf";
    const std::string image = file("image.bin", 300);
    // prepare puts something wrong at the settings path, and reason is what the message must say
    // about it. Each row starts from an empty path, so their order does not matter.
    struct Row {
        const char* name;
        std::function<void()> prepare;
        std::string reason;
    };
    // The FIFO has no writer, so a program that simply opened it for reading would wait there
    // instead of reporting it. The last row has 1048577 bytes, one more than the 1 MiB that is
    // still accepted.
    const Row rows[] = {
        {"a folder", [&] { std::filesystem::create_directory(settings); },
         "It is a folder, not a regular file"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(settings.c_str(), 0644), 0); },
         "It is a FIFO, not a regular file"},
        {"a link to a device", [&] { std::filesystem::create_symlink("/dev/null", settings); },
         "It is a device node, not a regular file"},
        {"more than 1 MiB", [&] { std::ofstream(settings) << std::string(1024 * 1024 + 1, ';'); },
         "It is larger than 1 MiB, which no settings file is"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Clears what the row before left, whether a folder, a FIFO or a file. A symbolic link is
        // removed itself and not followed, so /dev/null stays as it is. In the first round there
        // is nothing to remove, which is no error.
        std::filesystem::remove_all(settings);
        row.prepare();
        // Both commands take their device from the settings file when no -p is given, so both must
        // report the same trouble with it.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"upload", image}, {"calibrate", "--channel", "1", "--ph", "7"}}) {
            SCOPED_TRACE(args.front());
            const ChildProcess::Result result = run(args);
            EXPECT_TRUE(exitedWith(result, 64));
            // The newline inside the text looked for makes the two lines follow each other
            // directly: first the reason, then which file the settings are read from.
            EXPECT_NE(result.err.find("zelmflash-cli: Cannot open file \"" + settings + "\". " +
                                      row.reason + "\nzelmflash-cli: Settings file: " + settings),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("Name the device with --port."), std::string::npos);
        }
    }
}

// The window's own default device is another system's name: a run without --port and without a
// stored device asks for the device instead of failing on that name.
TEST_F(Cli, WithoutPortAndWithoutStoredDeviceTheDeviceMustBeNamed) {
    const std::string settings = folder.path().toStdString() + "/zelmdev.conf";
    const std::string image = file("image.bin", 300);
    struct Row {
        const char* name;
        std::optional<std::string> settingsText; // none: no settings file
    };
    // Four stages of having no stored device: no file, a file without the section, the section
    // without the key, and the key without a value. In the second row COM has a value, but under
    // another section, where it must not be picked up.
    const Row rows[] = {
        {"no settings file", std::nullopt},
        {"no section DOSER", std::string("[OTHER]\nCOM=/dev/ttyUSB0\n")},
        {"no key COM", std::string("[DOSER]\nBAUD=19200\n")},
        {"an empty COM", std::string("[DOSER]\nCOM=\n")},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::filesystem::remove_all(settings);
        if (row.settingsText) {
            std::ofstream(settings) << *row.settingsText;
        }
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"upload", image}, {"calibrate", "--channel", "1", "--ph", "7"}}) {
            SCOPED_TRACE(args.front());
            const ChildProcess::Result result = run(args);
            // 64 and not 3, because the command line is incomplete and no port has failed yet. The
            // message has to give both ways out: the option to use and the settings file that was
            // looked into.
            EXPECT_TRUE(exitedWith(result, 64)) << result.err;
            EXPECT_NE(result.err.find("--port (-p)"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(settings), std::string::npos) << result.err;
            // The user has given no device, so none may be named. The default described above
            // would betray itself by this part of its name.
            EXPECT_EQ(result.err.find("usbserial"), std::string::npos) << result.err;
            EXPECT_EQ(result.out, "");
        }
    }
}

// The settings begin with a byte-order mark, which must not hide the section header behind it.
// Channel 2 with pH 9 is command #153, as in the table of CalibrateSendsExactlyTheOneCommandLine.
TEST_F(Cli, CalibrateUsesTheStoredDeviceWithoutPort) {
    PtyDevice device;
    std::ofstream(folder.path().toStdString() + "/zelmdev.conf", std::ios::binary)
        << "\xEF\xBB\xBF[DOSER]\nCOM=" + device.path() + "\n";

    const ChildProcess::Result result = run({"calibrate", "--channel", "2", "--ph", "9", "--json"});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    // Asks for the whole transcript and not for a part of it, so bytes in front of the command
    // would fail too. The wait allows for bytes still in the terminal when the program has ended.
    EXPECT_TRUE(
        device.waitFor([](const std::string& t) { return t == "#153\r"; }, std::chrono::seconds(5)))
        << device.transcript();
    // Parses the complete standard output as one document. Anything besides the single record,
    // such as a line meant for people, would make the parser throw.
    const nlohmann::json record = nlohmann::json::parse(result.out);
    EXPECT_EQ(record["device"], device.path());
    EXPECT_EQ(record["outcome"], "sent");
}

// A line is broken at blanks only, and what is left over is set under the column where the line's
// text begins, so the lists of a help text keep their two columns.
TEST(HelpText, LongLinesBreakAtBlanksUnderWhereTheirTextBegins) {
    struct Row {
        const char* name;
        std::string text;
        std::size_t width;
        std::string wrapped;
    };
    // The width is the last column that may be used: 13 letters fit into 13. In "  4    one two
    // three" the text begins behind 7 characters, so "three" is set in by 7. In the row that
    // starts late it would begin behind 15, beyond the width of 12, so it falls back to the line's
    // own indent of 2. A word longer than the width stays whole on a line of its own.
    const Row rows[] = {
        {"short enough", "one two three", 13, "one two three"},
        {"a paragraph", "one two three four", 9, "one two\nthree\nfour"},
        {"an indented line", "  one two three", 10, "  one two\n  three"},
        {"a list entry", "  4    one two three", 14, "  4    one two\n       three"},
        {"an entry whose text starts late", "  long-name    one two", 12, "  long-name\n  one two"},
        {"a word longer than the width", "a verylongword b", 6, "a\nverylongword\nb"},
        {"lines of their own", "one two\n\nthree four", 7, "one two\n\nthree\nfour"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(cli::wrapText(row.text, row.width), row.wrapped);
    }
}

TEST_F(Cli, DeviceThatCannotBeOpenedIsAPortErrorNamingItAndTheWayOut) {
    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    // The device's name leads both lines, the system's reason and the advice on what to do, so
    // that either can be matched to its device.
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
    // The four numbers follow from the choice: 150, plus 2 for channel 2, plus 1 for pH 9. Channel
    // 2 with pH 7 gives 152.
    for (const Case& c : {Case{"1", "7", "#150\r"}, Case{"1", "9", "#151\r"},
                          Case{"2", "7", "#152\r"}, Case{"2", "9", "#153\r"}}) {
        // A new device for each case, so that its transcript starts empty and can be compared
        // whole.
        PtyDevice device;
        const ChildProcess::Result result =
            run({"calibrate", "-p", device.path(), "--channel", c.channel, "--ph", c.ph});
        EXPECT_TRUE(exitedWith(result, 0)) << result.err;
        // Each command has five bytes: the #, three digits and a carriage return. Once five have
        // come, the transcript must be exactly that line.
        EXPECT_TRUE(device.waitForBytes(5));
        EXPECT_EQ(device.transcript(), c.line);
    }
}

TEST_F(Cli, CalibrationWaitsForNoUploadAndIsRefusedWhileOneHoldsTheDevice) {
    PtyDevice device;
    // flock ties the lock to this one opening of the terminal, so the program, which opens the
    // device anew, finds it taken until the close below. O_NOCTTY keeps the terminal from becoming
    // the test's own controlling terminal, and O_NONBLOCK keeps the open from waiting for a
    // carrier.
    const int upload = ::open(device.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_EQ(::flock(upload, LOCK_EX | LOCK_NB), 0); // as another ZelmFlash upload holds it

    expectRuns({{{"calibrate", "-p", device.path(), "--channel", "1", "--ph", "7"},
                 3,
                 {"Another ZelmFlash upload is using " + device.path()}}});
    ::close(upload);
    // The exit code alone would not show a command that was written before the lock was tried, so
    // the device is asked as well.
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

// A terminal some session controls, as a serial console with a login on it: opening it as a
// Doser would leave that session raw, without echo or Ctrl-C.
TEST_F(Cli, TheTerminalOfALoginSessionIsRefusedBeforeItsSettingsAreTouched) {
    int master = -1, slave = -1;
    char name[64];
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios before{};
    // Taken from a terminal nobody has changed yet. The same read after the run shows whether the
    // program altered the settings before it refused the device.
    ASSERT_EQ(::tcgetattr(slave, &before), 0);
    // The child becomes such a session: setsid gives it one without a terminal, which TIOCSCTTY
    // requires, and the ioctl then makes the slave its controlling terminal. pause holds the
    // session open until the SIGKILL below. _exit keeps the copy of the test program from ever
    // running the parent's remaining tests or exit handlers.
    const pid_t session = ::fork();
    if (session == 0) {
        ::setsid();
        ::ioctl(slave, TIOCSCTTY, 0);
        ::pause();
        ::_exit(0);
    }
    // The session has taken the terminal once it reports the session's id.
    for (int i = 0; i < 200 && ::tcgetsid(master) != session; ++i) {
        // 200 turns of 10 ms give the child about 2 s to take the terminal. Running the program
        // earlier would show it a terminal without a session, which is not the case under test.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    expectRuns({{{"calibrate", "-p", name, "--channel", "1", "--ph", "7"},
                 3,
                 {"is the terminal of a login session"}}});
    termios after{};
    ASSERT_EQ(::tcgetattr(slave, &after), 0);
    // Raw mode clears ECHO and ISIG among the local flags, and the translation of carriage returns
    // among the input flags, so comparing both sets finds a program that went raw first and
    // checked afterwards.
    EXPECT_EQ(after.c_lflag, before.c_lflag) << "echo and Ctrl-C stay as the session had them";
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    ::kill(session, SIGKILL);
    ::waitpid(session, nullptr, 0);
    ::close(slave);
    ::close(master);
}

namespace {

// Asked in the test's own process, so the comparisons below hold only while no device is plugged
// in or taken away between this call and the program's own look.
std::vector<ports::PortInfo> presentPorts() {
    return ports::presentSerialPorts();
}

// Counts nodes and not entries: two entries for the same node are one adapter, and the set keeps
// it once.
std::size_t usbAdaptersPresent() {
    const auto ports = presentPorts();
    std::set<std::string> nodes;
    for (const ports::PortInfo& port : ports) {
        if (port.isUsb()) {
            nodes.insert(port.node);
        }
    }
    return nodes.size();
}

} // namespace

TEST_F(Cli, PortsListsTheDevicesTheWindowWouldList) {
    std::string expected;
    for (const ports::PortInfo& port : presentPorts()) {
        expected += port.path + "\n";
    }
    const ChildProcess::Result result = run({"ports"});
    EXPECT_TRUE(exitedWith(result, 0));
    EXPECT_EQ(result.out, expected);
    // The two sides are equal in exactly the good cases: devices listed and nothing on standard
    // error, or no device and a hint there.
    EXPECT_EQ(result.err.empty(), !expected.empty()) << "the hint comes only with no device";
}

// The advice for a missing device names the devices `ports` lists, whatever their names.
TEST_F(Cli, AMissingDeviceIsAnsweredWithTheDevicesPortsLists) {
    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    // The expected advice is built from what the program itself lists, so the test holds on a
    // machine with adapters as well as on one without.
    const ChildProcess::Result listed = run({"ports"});
    ASSERT_TRUE(exitedWith(listed, 0));
    std::string advice = missing + ": No serial device is present now.\n";
    if (!listed.out.empty()) {
        advice = missing + ": Serial devices present now:\n";
        std::istringstream paths(listed.out);
        for (std::string path; std::getline(paths, path);) {
            // Every line of the advice repeats the missing device's name in front, the listed
            // paths included.
            advice += missing + ":     " + path + "\n";
        }
    }
    const ChildProcess::Result result =
        run({"calibrate", "-p", missing, "--channel", "1", "--ph", "7"});
    EXPECT_TRUE(exitedWith(result, 3));
    // The advice has to come last, with nothing printed after it; what stands before it is covered
    // by other tests.
    EXPECT_TRUE(result.err.ends_with(advice)) << result.err << "\nexpected to end with\n" << advice;
}

TEST_F(Cli, PortsAsJsonIsOneObjectPerDeviceWithWhatIsKnown) {
    const ChildProcess::Result result = run({"ports", "--json"});
    ASSERT_TRUE(exitedWith(result, 0));
    const nlohmann::json parsed = nlohmann::json::parse(result.out);
    // The ports come as one array in a single document, unlike the upload's records, of which
    // there is one to a line.
    ASSERT_TRUE(parsed.is_array());
    const std::vector<ports::PortInfo> ports = presentPorts();
    // An ASSERT, because the loop below uses the same index for both lists.
    ASSERT_EQ(parsed.size(), ports.size()) << result.out;
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const nlohmann::json& object = parsed[i];
        EXPECT_EQ(object.at("path"), ports[i].path);
        for (const char* key :
             {"description", "manufacturer", "serial_number", "usb_id", "port_text"}) {
            // at() throws for a key that is missing, so every object must have all five; what is
            // not known is null rather than left out.
            EXPECT_TRUE(object.at(key).is_null() || object.at(key).is_string()) << key;
        }
        // The USB id is null for exactly those ports that are not USB.
        EXPECT_EQ(object.at("usb_id").is_null(), !ports[i].isUsb());
    }
}

TEST_F(Cli, PortNamedByWhatItIsMustNameExactlyOnePresentDevice) {
    PtyDevice device;
    const std::string image = file("image.bin", 300);
    // Nothing is sent to any device in these runs: the image is missing when auto finds one.
    const std::string missing = folder.path().toStdString() + "/missing.bin";
    // auto stands for the one USB adapter present. With none or with several there is no single
    // choice, and the name is a usage error (64). With exactly one it is taken, and the run then
    // ends with 4 for its missing image. The expected code therefore depends on the machine the
    // test runs on.
    const int autoExit = usbAdaptersPresent() == 1 ? 4 : 64;
    // usb:ffff:fffe is well formed but matches no device here, which is a port error (3);
    // usb:doser does not have the form of vendor and product at all (64). The last case names a
    // device that is present next to one that is not, and the check below shows that the present
    // one was not written to.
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
    // Without a way to see the handler, the signal could come too early, and the test would fail
    // now and then through no mistake of the program.
    if (!ChildProcess::showsSignalHandlers()) {
        GTEST_SKIP() << "this system does not show when the program has taken over Ctrl-C";
    }
    // Started and not run, because the program goes on waiting until the signal below stops it.
    ChildProcess waiting({kCli, "ports", "--wait"}, {{"HOME", folder.path().toStdString()}});
    // Ctrl-C before the program has taken it over would end it as it ends any program.
    EXPECT_TRUE(waiting.waitUntilHandling(SIGINT))
        << "ports --wait did not take over Ctrl-C within 10 s";
    waiting.signal(SIGINT);
    const ChildProcess::Result result = waiting.wait();
    // The code that the help lists as interrupted. Standard output stays empty, as there was no
    // port to report.
    EXPECT_TRUE(exitedWith(result, 130)) << result.err;
    EXPECT_EQ(result.out, "");
}

// ---- Uploads into the simulated Doser ------------------------------------------------------

namespace {

// The byte that fills up the last block of a transfer. The expected uploads and hashes are built
// with it, so it has to be the one the program uses.
constexpr char kSub = 26;
// The line that asks the running firmware to reset. Tests count it in what the device received, to
// tell how often the program sent it.
constexpr std::string_view kReset = "#100\r";

/// An image with no byte that the exchange itself uses (SOH, EOT, ACK, NAK, CR), so that counts
/// of those bytes on the wire are counts of the exchange's own; and, as a firmware image, no text.
std::string image(std::size_t bytes) {
    std::string data(bytes, '\0');
    for (std::size_t i = 0; i < bytes; ++i) {
        // i % 64 keeps the values between 0x80 and 0xBF: byte 63 is 0xBF and byte 64 is 0x80
        // again. All of the exchange's control bytes are below 0x80, and no value is a printable
        // ASCII character.
        data[i] = static_cast<char>(0x80 + i % 64);
    }
    return data;
}

// What the device is expected to hold after a transfer, in whole blocks of 128 bytes. 300 bytes
// leave 44 in the last block, so 84 bytes of filler make 384, which is three blocks. Data that
// already ends on a block boundary gets a full block of filler: 1024 bytes become 1152, nine
// blocks.
std::string withFiller(const std::string& data) {
    return data + std::string(128 - data.size() % 128, kSub);
}

std::size_t count(std::string_view text, std::string_view part) {
    std::size_t found = 0;
    // Goes on one byte behind the start of each match, so overlapping ones count as well: "aa" is
    // found twice in "aaa".
    for (auto at = text.find(part); at != std::string_view::npos; at = text.find(part, at + 1)) {
        ++found;
    }
    return found;
}

/// The bytes of every TX line of a trace, in order.
std::string bytesIn(const std::string& trace, const std::string& wanted) {
    // wanted picks the direction: TX for what the program sent, RX for what it read. A line of the
    // trace holds a time, the device, the direction, a length and then that many bytes in
    // hexadecimal, so "TX 1  04" adds the single byte 0x04.
    std::string bytes;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string at, device, direction, length;
        fields >> at >> device >> direction >> length;
        // Has to come before the length is converted: on a line that records something else, such
        // as the opening of the port, the fourth field need not be a number, and stoi would throw.
        if (direction != wanted) {
            continue;
        }
        // Reads just as many bytes as the length says, so anything that follows them on the line
        // is not mistaken for data.
        for (int i = 0, n = std::stoi(length); i < n; ++i) {
            std::string hex;
            fields >> hex;
            bytes += static_cast<char>(std::stoi(hex, nullptr, 16));
        }
    }
    return bytes;
}

// Compared with the simulator's received(), this shows that the trace holds what really went over
// the wire, byte for byte.
std::string transmittedIn(const std::string& trace) {
    return bytesIn(trace, "TX");
}

/// The counts of the progress lines a pipe gets, in order ("30/300 bytes  10%").
std::vector<std::string> tenthsCountedIn(const std::string& out) {
    // The group ends before the elapsed time, which differs from run to run, so that the counts
    // can be compared with fixed text. The expression is static because building a regex is slow
    // compared with using it.
    static const std::regex count(R"(^(\d+/\d+ bytes  \d+%), \d\d:\d\d elapsed, )");
    std::vector<std::string> counts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (std::smatch match; std::regex_search(line, match, count)) {
            counts.push_back(match[1]);
        }
    }
    return counts;
}

/// The summary table's row of device.
std::string summaryRow(const std::string& out, const std::string& device) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // The blank tells the row of /dev/pts/1 from that of /dev/pts/12, and it also passes over
        // messages, where a colon follows the name. Without such a row the result is empty, and
        // the search for an ending in it fails.
        if (line.starts_with(device + " ")) {
            return line;
        }
    }
    return {};
}

/// A terminal for the program's standard output, read on the other side as a terminal window
/// would; pause() is Ctrl-S, after which every write to it waits until resume().
class OutputTerminal {
public:
    // rows and columns become the size the program finds when it asks its terminal, which decides
    // whether it redraws lines and how wide it sets the help.
    explicit OutputTerminal(unsigned short rows, unsigned short columns = 80) {
        winsize size{rows, columns, 0, 0};
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            throw std::runtime_error("openpty failed");
        }
        // Started only after openpty has filled in master_, which the thread reads. If the
        // constructor throws before this, there is no thread to join.
        reader_ = std::thread([this] { readUntilStopped(); });
    }
    // The reader looks at the flag at least every 20 ms or so, which is how long its poll waits.
    // It has to be joined before the descriptors are closed, or it could go on polling a number
    // that no longer belongs to the terminal.
    ~OutputTerminal() {
        stop_ = true;
        reader_.join();
        ::close(slave_);
        ::close(master_);
    }
    // The reader thread holds this object's address and the destructor closes its descriptors, so
    // the object has to stay where it was made. A test that needs one only sometimes builds it in
    // place in an optional.
    OutputTerminal(const OutputTerminal&) = delete;
    OutputTerminal& operator=(const OutputTerminal&) = delete;

    int slave() const { return slave_; }
    // Written to the master side, the byte arrives as if it had been typed, and the terminal
    // itself acts on it instead of passing it on; 0x11 is Ctrl-Q, which lets the output go on.
    // ASSERT_EQ can be used here because the method returns void; it ends this method and not the
    // test.
    void pause() const { ASSERT_EQ(::write(master_, "\x13", 1), 1); }
    void resume() const { ASSERT_EQ(::write(master_, "\x11", 1), 1); }
    /// What the program wrote, once it holds part (at most a few seconds later).
    std::string textHaving(std::string_view part) const {
        // 500 turns of 10 ms are about 5 s. When the time is up the method returns what there is,
        // without the part, so a caller has to search the result again unless it only wants to
        // wait for a certain moment.
        for (int i = 0; i < 500; ++i) {
            {
                // Held only for the search and given up before the sleep, so that the reader can
                // append in the meantime.
                std::lock_guard lock(mutex_);
                if (text_.find(part) != std::string::npos) {
                    return text_;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard lock(mutex_);
        return text_;
    }

private:
    void readUntilStopped() {
        while (!stop_) {
            pollfd ready{master_, POLLIN, 0};
            // The timeout of 20 ms lets the loop look at stop_ even when the program writes
            // nothing.
            if (::poll(&ready, 1, 20) <= 0) {
                continue;
            }
            char buffer[4096];
            // Reading here also makes room: if nobody emptied the terminal, its buffer would fill
            // up and the program's writes would wait, just as they do after pause().
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(mutex_);
                text_.append(buffer, static_cast<std::size_t>(n));
            }
        }
    }

    int master_ = -1;
    // Kept open until the destructor, also after the program has ended. On Linux, reading the
    // master fails with EIO once the last slave is closed; with this one open it simply has no
    // more data.
    int slave_ = -1;
    std::atomic<bool> stop_{false};
    // Guards text_, which the reader thread extends while a test searches it. It is mutable
    // because textHaving() is const.
    mutable std::mutex mutex_;
    std::string text_;
    std::thread reader_;
};

class CliUpload : public Cli {
protected:
    // Every call writes the same file, doser.bin, which is the name the tests expect in records
    // and traces. A second call with other data replaces the first image.
    std::string imageFile(const std::string& data) const {
        const std::string path = folder.path().toStdString() + "/doser.bin";
        std::ofstream(path, std::ios::binary) << data;
        return path;
    }
    // A file that is not there reads as empty text and not as an error. The loops that wait for a
    // line in a trace or a record log rely on this, since they start before the program has made
    // the file.
    std::string read(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    /// The program uploading data to doser, with standard output on standardOutput.
    ChildProcess start(const std::string& data, const sim::PtyDoser& doser, int standardOutput = -1,
                       std::vector<std::string> options = {}) const {
        std::vector<std::string> args = {kCli, "upload", imageFile(data), "-p", doser.path()};
        args.insert(args.end(), options.begin(), options.end());
        // With -1 the standard output is collected in the result's out; with a descriptor of the
        // test's own, such as an OutputTerminal's slave, it goes there instead.
        return ChildProcess(args, {{"HOME", folder.path().toStdString()}}, standardOutput);
    }
};

} // namespace

// The run names no port: the device comes from the settings file, and the path through settings,
// image, transfer, progress lines and trace is followed in one go.
TEST_F(CliUpload, WritesTheImageIntoTheStoredDeviceAndTracesEveryByte) {
    sim::PtyDoser doser;
    const std::string settings = "\xEF\xBB\xBF[DOSER]\nCOM=" + doser.path() + "\n\n";
    std::ofstream(folder.path().toStdString() + "/zelmdev.conf", std::ios::binary) << settings;
    const std::string data = image(300);
    const std::string trace = folder.path().toStdString() + "/trace.txt";

    const ChildProcess::Result result = run({"upload", imageFile(data), "--trace", trace});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    EXPECT_EQ(doser.uploads(), std::vector<std::string>{withFiller(data)});
    EXPECT_NE(result.out.find("Firmware updated\n"), std::string::npos) << result.out;
    // The counts are of the image's own bytes, without the filler, so they end at 300 although 384
    // go over the wire. A tenth is 30 bytes, which is less than a block, so the lines come in the
    // middle of blocks as well.
    EXPECT_EQ(
        tenthsCountedIn(result.out),
        (std::vector<std::string>{"30/300 bytes  10%", "60/300 bytes  20%", "90/300 bytes  30%",
                                  "120/300 bytes  40%", "150/300 bytes  50%", "180/300 bytes  60%",
                                  "210/300 bytes  70%", "240/300 bytes  80%", "270/300 bytes  90%",
                                  "300/300 bytes  100%"}))
        << "a line at each tenth, counted from the byte that reached it";
    EXPECT_EQ(result.out.find('\r'), std::string::npos) << "a pipe gets no carriage returns";
    // Two records kept independently of each other, the program's trace and the simulator's own,
    // must agree in every byte.
    EXPECT_EQ(transmittedIn(read(trace)), doser.received());
    // The run reads the settings and does not write them back: the byte-order mark and the blank
    // line at the end are still there.
    EXPECT_EQ(read(folder.path().toStdString() + "/zelmdev.conf"), settings);
}

// Three ways to end without a complete image: the device refuses a block (1), the transfer never
// begins (2), or the boot loader does not answer in time (2). All of them must advise rescue mode
// and leave the simulator without an upload.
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
    // Large enough that the boot loader is still silent when the 0.5 s of its case are over.
    lateResetSwitch.wakeAfter = 1000;
    // The last number in each case counts the reset lines the device sees. A refused block has
    // two, one before the transfer and one after the refusal; a transfer that never began has one;
    // the rescue run, which does not ask the firmware at all, has none.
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

        EXPECT_TRUE(exitedWith(result, c.exitCode));
        EXPECT_NE(result.err.find(c.errorHas), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("--rescue"), std::string::npos) << result.err;
        EXPECT_TRUE(doser.uploads().empty());
        // EOT tells the device that the image is complete, so it must not be sent after a failure.
        EXPECT_EQ(count(doser.received(), "\x04"), 0u) << "no EOT";
        // The last reset line may still be on its way through the terminal when the program ends.
        EXPECT_TRUE(doser.waitForReceived([&](const std::string& r) {
            return count(r, kReset) == c.resetLines;
        })) << count(doser.received(), kReset)
            << " reset lines";
    }
}

// Ctrl-C, a kill, and a closed terminal or SSH session alike.
TEST_F(CliUpload, InterruptStopsAtTheNextWaitKeepsTheTraceAndReleasesThePort) {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        sim::Faults silentBlock2;
        // With no answer to block 2 the program is certain to be waiting when the signal comes,
        // whatever the speed of the machine.
        silentBlock2.silentBlock = 2;
        sim::PtyDoser doser(silentBlock2);
        const std::string trace = folder.path().toStdString() + "/trace.txt";
        ChildProcess cli = start(image(300), doser, -1, {"--trace", trace});
        // The simulator reports the block it leaves unanswered with this event. From then on the
        // program has nothing to send, so what has been received is a firm point to compare with
        // afterwards.
        ASSERT_TRUE(doser.waitForEvent(sim::EventKind::BlockRefused, std::chrono::seconds(20)));
        const std::string sentBeforeInterrupt = doser.received(); // up to block 2's checksum

        cli.signal(signal); // while the upload waits for the answer to block 2
        const ChildProcess::Result result = cli.wait();

        EXPECT_TRUE(exitedWith(result, 130));
        EXPECT_NE(result.err.find("--rescue"), std::string::npos) << result.err;
        // In the good case this waits out its full 500 ms, since the condition must stay false all
        // that time.
        EXPECT_FALSE(doser.waitForReceived(
            [&](const std::string& r) { return r.size() > sentBeforeInterrupt.size(); },
            std::chrono::milliseconds(500)))
            << "no byte after the interrupt, not even the reset line of a failure";
        // The trace must be complete although the run was cut short: it ends with the last byte
        // that the device received.
        EXPECT_EQ(transmittedIn(read(trace)), sentBeforeInterrupt);
        // Opens the device as a following upload would. The lock can be taken at once only if the
        // interrupted program has let go of its own.
        const int device = ::open(doser.path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_EQ(::flock(device, LOCK_EX | LOCK_NB), 0) << "the next upload may take the device";
        ::close(device);
    }
}

// The device's refusal of a block has happened once the program read it: a Ctrl-C during the
// wait before the reset line that follows cannot make it an interruption.
TEST_F(CliUpload, InterruptAfterARefusedBlockEndsWithTheRefusal) {
    const std::string trace = folder.path().toStdString() + "/trace.txt";
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        std::filesystem::remove(trace); // the round before read its refusal too
        sim::Faults nakBlock2;
        nakBlock2.nakBlock = 2;
        sim::PtyDoser doser(nakBlock2);
        ChildProcess cli = start(image(300), doser, -1, {"--trace", trace});
        const auto refusalRead = [&] { // the ACK of block 1, then the NAK of block 2
            // The trace shows what the program has read, which is the moment that counts here. The
            // simulator's event would only say that the refusal had been sent. The NAK is looked
            // for behind the ACK because the boot loader also opens the transfer with a NAK.
            const std::string received = bytesIn(read(trace), "RX");
            const std::size_t ack = received.find('\x06');
            return ack != std::string::npos && received.find('\x15', ack) != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Looks every 2 ms, since the signal has to fall into the short time between the refusal
        // and the reset line. The 20 s are only the limit for a run that never gets there.
        while (!refusalRead() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        ASSERT_TRUE(refusalRead());

        cli.signal(signal); // within the 200 ms before the reset line
        const ChildProcess::Result result = cli.wait();

        // The code of the refusal and not 130: the signal came after the outcome was settled.
        EXPECT_TRUE(exitedWith(result, 1));
        EXPECT_NE(result.err.find("2 2 21 CRC ERROR"), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Interrupted"), std::string::npos) << result.err;
    }
}

// Rescue mode is advice for a device left part-way only.
TEST_F(CliUpload, InterruptSaysWhatTheDeviceWasLeftWith) {
    const std::string trace = folder.path().toStdString() + "/trace.txt";
    // reached waits until the upload is at the point where it is to be interrupted and returns
    // false if it never gets there; says is what the message must tell about the device.
    struct Case {
        const char* name;
        std::function<bool(sim::PtyDoser&)> reached;
        std::string says;
    };
    const auto portOpened = [&](sim::PtyDoser&) {
        // Up to 2000 looks 5 ms apart, about 10 s. This case has to come first: after another
        // round the trace would hold the line of the opened port from the start.
        for (int i = 0; i < 2000; ++i) {
            if (read(trace).find("  open\n") != std::string::npos) {
                return true; // half a second before the first byte
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    };
    // The simulator ends the upload when it has the whole image, while the program is still
    // waiting for the device to save it. An interrupt now can no longer harm the device.
    const auto imageTaken = [](sim::PtyDoser& doser) {
        return doser.waitForEvent(sim::EventKind::UploadEnded, std::chrono::seconds(20));
    };
    for (const Case& c : {Case{"before the first byte", portOpened, "before anything was sent"},
                          Case{"while the device saves", imageTaken, "it has the new firmware"}}) {
        SCOPED_TRACE(c.name);
        sim::PtyDoser doser;
        const std::string data = image(300);
        ChildProcess cli = start(data, doser, -1, {"--trace", trace});
        ASSERT_TRUE(c.reached(doser));

        cli.signal(SIGINT);
        const ChildProcess::Result result = cli.wait();

        EXPECT_TRUE(exitedWith(result, 130));
        EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
        // In neither case is the device left with half an image: it has either its old firmware
        // untouched or all of the new one.
        EXPECT_EQ(result.err.find("--rescue"), std::string::npos) << result.err;
    }
}

// A paused terminal (Ctrl-S) holds up the printing, never the blocks: a block stopped part-way
// would be dropped by the device, and its remaining bytes read as commands.
TEST_F(CliUpload, OutputThatStallsNeverDelaysAByteOnTheWire) {
    sim::PtyDoser doser;
    // 2048 bytes and a block of filler are 17 blocks, so that most of the transfer is still ahead
    // when the first accepted block sets off the pause.
    const std::string data = image(128 * 16);
    OutputTerminal terminal(24);
    ChildProcess cli = start(data, doser, terminal.slave());
    ASSERT_TRUE(doser.waitForEvent(sim::EventKind::BlockAccepted, std::chrono::seconds(20)));

    terminal.pause();
    std::this_thread::sleep_for(std::chrono::seconds(3)); // past the device's character timeout
    terminal.resume();
    const ChildProcess::Result result = cli.wait();

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    // One complete upload is the proof: a block held up past the device's timeout would have been
    // dropped, and the data would differ or never arrive.
    EXPECT_EQ(doser.uploads(), std::vector<std::string>{withFiller(data)});
    EXPECT_NE(terminal.textHaving("  updated").find("  updated"), std::string::npos);
}

// | head, a full disk: the upload goes on without its output and keeps its exit code.
TEST_F(CliUpload, UploadWhoseOutputIsGoneFinishesAndSaysSo) {
    int pipe[2];
    ASSERT_TRUE(openCloseOnExecPipe(pipe));
    ::close(pipe[0]); // the reader has gone
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    // Two ways to lose the output: a pipe without a reader fails with EPIPE, and would end a
    // program that leaves SIGPIPE at its default, while /dev/full fails with ENOSPC.
    for (const int output : {pipe[1], full}) {
        sim::PtyDoser doser;
        const std::string data = image(300);
        const ChildProcess::Result result = start(data, doser, output).wait();
        EXPECT_TRUE(exitedWith(result, 0)) << result.err;
        EXPECT_EQ(doser.uploads(), std::vector<std::string>{withFiller(data)});
        // The notice has to be on standard error, the one stream that still reaches somebody.
        EXPECT_NE(result.err.find("standard output was lost"), std::string::npos) << result.err;
    }
    ::close(pipe[1]);
    ::close(full);
}

// Redrawn device lines need a row each; a terminal without room gets plain lines instead of a
// copy of the device lines in its scrollback at every redraw.
TEST_F(CliUpload, RedrawsInPlaceOnlyWhereTheTerminalHasRoom) {
    for (const auto& [rows, redraws] : {std::pair{24, true}, std::pair{1, false}}) {
        SCOPED_TRACE(rows);
        sim::PtyDoser doser;
        OutputTerminal terminal(static_cast<unsigned short>(rows));
        const ChildProcess::Result result = start(image(300), doser, terminal.slave()).wait();
        EXPECT_TRUE(exitedWith(result, 0)) << result.err;
        // Where the device's line is redrawn, it ends with the ending; else a line says it.
        const std::string text = terminal.textHaving(redraws ? "  updated" : "updated (");
        EXPECT_NE(text.find("Firmware updated"), std::string::npos) << text;
        // ESC [ begins the sequences that move the cursor and clear lines, so it must be there
        // exactly when the lines are redrawn.
        EXPECT_EQ(text.find("\x1b[") != std::string::npos, redraws) << text;
    }
}

// Exit code 0 asks for all three devices to be updated. Each message then carries its device's
// path in front, and a table at the end has a row for each.
TEST_F(CliUpload, SendsTheWholeImageToSeveralDevicesAtOnce) {
    sim::PtyDoser first, second, third;
    const std::string data = image(200);

    const ChildProcess::Result result = run(
        {"upload", imageFile(data), "-p", first.path(), "-p", second.path(), "-p", third.path()});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    for (const sim::PtyDoser* doser : {&first, &second, &third}) {
        EXPECT_EQ(doser->uploads(), std::vector<std::string>{withFiller(data)}) << doser->path();
        EXPECT_NE(result.out.find(doser->path() + ": Firmware updated\n"), std::string::npos);
        EXPECT_NE(summaryRow(result.out, doser->path()).find("  updated  "), std::string::npos)
            << result.out;
    }
    EXPECT_EQ(result.out.find('\r'), std::string::npos);
}

TEST_F(CliUpload, PortListNamesDevicesAlongsideThoseNamedOneByOne) {
    sim::PtyDoser listed1, listed2, named;
    const std::string data = image(200);
    const std::string list = folder.path().toStdString() + "/fleet.txt";
    // The list shows every liberty the format allows at once: blanks in front of a name, a comment
    // behind it, an empty line and a Windows line end.
    std::ofstream(list) << "# hall 2\n  " << listed1.path() << "  # bench 1\n\n"
                        << listed2.path() << "\r\n";

    const ChildProcess::Result result =
        run({"upload", imageFile(data), "-p", "@" + list, "-p", named.path()});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    for (const sim::PtyDoser* doser : {&listed1, &listed2, &named}) {
        EXPECT_EQ(doser->uploads(), std::vector<std::string>{withFiller(data)}) << doser->path();
    }
}

// If the mark were taken as part of the first name, only the second device would be found, so it
// is the first one that matters here.
TEST_F(CliUpload, PortListWithAByteOrderMarkUploadsToItsFirstDevice) {
    sim::PtyDoser first, second;
    const std::string data = image(200);
    const std::string list = folder.path().toStdString() + "/fleet.txt";
    std::ofstream(list, std::ios::binary) << "\xEF\xBB\xBF" << first.path() << "\r\n"
                                          << second.path() << "\r\n";

    const ChildProcess::Result result = run({"upload", imageFile(data), "-p", "@" + list});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    for (const sim::PtyDoser* doser : {&first, &second}) {
        EXPECT_EQ(doser->uploads(), std::vector<std::string>{withFiller(data)}) << doser->path();
    }
}

// ---- What was written: JSON records, the record log, the image's hashes --------------------

namespace {

using Json = nlohmann::json;

/// Every line of a JSON Lines text, each parsed; a line that does not parse fails the test.
std::vector<Json> jsonLines(const std::string& text) {
    std::vector<Json> objects;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A line that is no JSON is reported here and then left out, so that callers can go on
        // with objects that did parse.
        EXPECT_TRUE(Json::accept(line)) << line;
        if (Json::accept(line)) {
            objects.push_back(Json::parse(line));
        }
    }
    return objects;
}

std::vector<Json> ofType(const std::vector<Json>& objects, const std::string& type) {
    std::vector<Json> found;
    for (const Json& object : objects) {
        // value() with a default does not throw for a record without the field; such a record
        // simply does not match.
        if (object.value("type", "") == type) {
            found.push_back(object);
        }
    }
    return found;
}

/// The events of a run, by their names, in order.
std::vector<std::string> eventNames(const std::vector<Json>& objects) {
    std::vector<std::string> names;
    for (const Json& object : ofType(objects, "event")) {
        names.push_back(object.value("event", ""));
    }
    return names;
}

/// The hex digits behind the first "SHA-256 " after marker in text.
std::string hashAfter(const std::string& text, const std::string& marker) {
    const auto at = text.find(marker);
    if (at == std::string::npos) {
        return {};
    }
    // Skips the 8 characters of "SHA-256 " and takes the 64 digits of the digest. The marker picks
    // one of several hashes in the same text. If the marker or the hash is missing, the result is
    // empty and cannot equal a real hash.
    const auto hash = text.find("SHA-256 ", at);
    return hash == std::string::npos ? std::string() : text.substr(hash + 8, 64);
}

} // namespace

TEST_F(CliUpload, JsonFinalRecordNamesTheImageItsHashesAndTheBlocks) {
    sim::PtyDoser doser;
    const std::string data = image(300);
    const std::string log = folder.path().toStdString() + "/records.jsonl";
    // A record that was there before the run, so that a log opened anew instead of appended to
    // would be noticed.
    std::ofstream(log) << "{\"type\":\"result\",\"device\":\"from an earlier run\"}\n";

    const ChildProcess::Result result =
        run({"upload", imageFile(data), "-p", doser.path(), "--json", "--log", log});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    const std::vector<Json> objects = jsonLines(result.out);
    // Each line must be understood by itself, whichever type it has, because a reader may pick
    // single lines out of a log.
    for (const Json& object : objects) {
        EXPECT_EQ(object.value("device", ""), doser.path()) << object;
        EXPECT_TRUE(object.contains("type")) << object;
        EXPECT_EQ(object.value("schema", 0), cli::kRecordSchema) << object;
    }
    const std::vector<Json> results = ofType(objects, "result");
    ASSERT_EQ(results.size(), 1u) << result.out;
    const Json& record = results[0];
    EXPECT_EQ(record["outcome"], "updated");
    EXPECT_EQ(record["exit_code"], 0);
    EXPECT_EQ(record["image"], "doser.bin");
    EXPECT_EQ(record["size"], 300);
    EXPECT_EQ(record["blocks"], 3);
    EXPECT_EQ(record["blocks_sent"], 3);
    // The first hash covers the 300 bytes of the file, the second the 384 bytes that were sent
    // with the filler, which is what the device can check.
    EXPECT_EQ(record["sha256"], text::sha256Hex(data));
    EXPECT_EQ(record["sent_sha256"], text::sha256Hex(withFiller(data)));
    EXPECT_FALSE(record.contains("failed_block"));
    EXPECT_EQ(record["reset_answered"], true);
    EXPECT_FALSE(record.contains("fast")) << "only a fast transfer says so";
    EXPECT_GE(record["seconds"].get<double>(), 3.0); // the device's time to save at least
    for (const char* time : {"start", "end"}) {
        // Milliseconds and an offset from UTC are required, so that a time can be placed without
        // knowing the zone of the machine. The actual values are tested with JsonRecords.
        EXPECT_TRUE(
            std::regex_match(record[time].get<std::string>(),
                             std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d)")))
            << record[time];
    }
    const std::vector<std::string> names = eventNames(objects);
    EXPECT_EQ(std::count(names.begin(), names.end(), "block_acknowledged"), 3)
        << "one event per block, not per byte";
    EXPECT_EQ(names.back(), "finished");
    // What the device answered to the EOT, as two hexadecimal digits: 06 is ACK.
    EXPECT_EQ(ofType(objects, "event").back()["eot_answer"], "06");

    EXPECT_NE(result.err.find("Firmware updated"), std::string::npos) << "human lines on stderr";
    const std::vector<Json> logged = jsonLines(read(log));
    ASSERT_EQ(logged.size(), 2u) << "appended behind the earlier record";
    // The log must hold the same record as standard output, field for field, so that either may be
    // used.
    EXPECT_EQ(logged[1], record);
}

TEST_F(CliUpload, JsonRecordOfAFailedUploadNamesTheBlockAndTheReply) {
    struct Case {
        const char* name;
        // Points to the field of Faults that the case sets, so that one loop can try three faults;
        // each of them is set to 2, to strike at the second block.
        int sim::Faults::*fault;
        int exitCode;
        const char* outcome;
        // The byte that came in place of the ACK, as a number: 21 is NAK, a stray letter is given
        // by its code, and 0 means that nothing came.
        int reply;
    };
    for (const Case& c :
         {Case{"NAK", &sim::Faults::nakBlock, 1, "not_acknowledged", 21},
          Case{"silent", &sim::Faults::silentBlock, 1, "not_acknowledged", 0},
          Case{"garbage", &sim::Faults::garbageBlock, 1, "not_acknowledged", 'C'}}) {
        SCOPED_TRACE(c.name);
        sim::Faults faults;
        faults.*c.fault = 2;
        sim::PtyDoser doser(faults);
        const ChildProcess::Result result =
            run({"upload", imageFile(image(300)), "-p", doser.path(), "--json"});
        EXPECT_TRUE(exitedWith(result, c.exitCode)) << result.err;
        const std::vector<Json> objects = jsonLines(result.out);
        const std::vector<Json> results = ofType(objects, "result");
        ASSERT_EQ(results.size(), 1u) << result.out;
        EXPECT_EQ(results[0]["outcome"], c.outcome);
        EXPECT_EQ(results[0]["exit_code"], c.exitCode);
        EXPECT_EQ(results[0]["failed_block"], 2);
        EXPECT_EQ(results[0]["failed_block_number"], 2);
        EXPECT_EQ(results[0]["reply"], c.reply);
        // Block 1 was acknowledged and block 2 was not, so one block counts as sent.
        EXPECT_EQ(results[0]["blocks_sent"], 1);
        EXPECT_FALSE(results[0].contains("sent_sha256")) << "the image was not sent whole";
        // The run of events stops at the refusal; there is no "finished" after a failure.
        EXPECT_EQ(eventNames(objects).back(), "block_refused");
    }
}

// The fast transfer through the real port: the simulator gets every byte in order, the trace
// sees the answers it read, and a refused block is advised to go again without --fast.
TEST_F(CliUpload, FastTransferWritesTheImageByteForByteAndSaysSoInItsRecord) {
    struct Case {
        const char* name;
        int replyAfterMs;
        int nakBlock;
        int exitCode;
        const char* outcome;
    };
    // The two delays cover a device that answers at once and one that takes noticeable time. A
    // nakBlock of 0 refuses nothing, while 2 refuses the second of the eight blocks that 1000
    // bytes and 24 of filler make.
    for (const Case& c : {Case{"answer at once", 0, 0, 0, "updated"},
                          Case{"answer after 20 ms", 20, 0, 0, "updated"},
                          Case{"NAK to block 2", 5, 2, 1, "not_acknowledged"}}) {
        SCOPED_TRACE(c.name);
        sim::Faults faults;
        faults.replyAfter = std::chrono::milliseconds(c.replyAfterMs);
        faults.nakBlock = c.nakBlock;
        sim::PtyDoser doser(faults);
        const std::string data = image(1000);
        const std::string trace = folder.path().toStdString() + "/trace.txt";
        const ChildProcess::Result result = run(
            {"upload", imageFile(data), "-p", doser.path(), "--fast", "--json", "--trace", trace});
        EXPECT_TRUE(exitedWith(result, c.exitCode)) << result.err;
        const std::vector<Json> results = ofType(jsonLines(result.out), "result");
        ASSERT_EQ(results.size(), 1u) << result.out;
        EXPECT_EQ(results[0]["outcome"], c.outcome);
        EXPECT_EQ(results[0]["fast"], true);
        EXPECT_EQ(transmittedIn(read(trace)), doser.received());
        const bool advisedWithoutFast = result.err.find("without --fast") != std::string::npos;
        // The advice has to appear when a block was refused and stay away otherwise, so both
        // directions are checked in one comparison.
        EXPECT_EQ(advisedWithoutFast, c.nakBlock != 0) << result.err;
        if (c.nakBlock == 0) {
            EXPECT_EQ(doser.uploads(), std::vector<std::string>{withFiller(data)});
        }
    }
}

TEST_F(CliUpload, WhatAnswersEotIsReportedButNotAwaited) {
    struct Case {
        const char* name;
        std::string eotReply;
        const char* reported;
    };
    // Whether a NAK or nothing at all follows the EOT, every block has been acknowledged by then
    // and the run ends with 0. The record only reports the answer, with an empty text for silence.
    for (const Case& c : {Case{"NAK", std::string{'\x15'}, "15"}, Case{"silence", "", ""}}) {
        SCOPED_TRACE(c.name);
        sim::Faults faults;
        faults.eotReply = c.eotReply;
        sim::PtyDoser doser(faults);
        const std::string trace = folder.path().toStdString() + "/trace.txt";
        const ChildProcess::Result result =
            run({"upload", imageFile(image(200)), "-p", doser.path(), "--json", "--trace", trace});
        EXPECT_TRUE(exitedWith(result, 0)) << result.err;
        const std::vector<Json> events = ofType(jsonLines(result.out), "event");
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back()["event"], "finished");
        EXPECT_EQ(events.back()["eot_answer"], c.reported);
        const std::string traced = read(trace);
        const auto eot = traced.find("TX 1  04");
        ASSERT_NE(eot, std::string::npos) << traced;
        // Looked for behind the EOT only: the NAK with which the boot loader starts the transfer
        // is the same byte and would match earlier in the trace.
        EXPECT_EQ(traced.find("RX 1  15", eot) != std::string::npos, !c.eotReply.empty()) << traced;
    }
}

TEST_F(CliUpload, SentHashIsTheOneTheSimulatorPrintsAndTheImageHashIsTheFilesOwn) {
    QProcess simulator;
    // The simulator as a program of its own, so that its printed hashes can be held against the
    // command line's. The first line it prints is the path of its device.
    simulator.start(ZELMFLASH_SIM_PROGRAM, {});
    ASSERT_TRUE(simulator.waitForReadyRead(5000));
    const std::string device = simulator.readLine().trimmed().toStdString();
    const std::string data = image(1024); // a whole block of filler behind it
    const std::string trace = folder.path().toStdString() + "/trace.txt";

    const ChildProcess::Result result =
        run({"upload", imageFile(data), "-p", device, "--trace", trace});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    // Ended before its output is read, so that everything it had to say about the upload has been
    // printed.
    simulator.terminate();
    ASSERT_TRUE(simulator.waitForFinished(5000));
    const std::string printed = simulator.readAllStandardOutput().toStdString();
    const std::string sentHash = hashAfter(result.out, "sent with the filler");
    EXPECT_EQ(sentHash, text::sha256Hex(withFiller(data)));
    EXPECT_EQ(hashAfter(printed, "EOT:"), sentHash) << printed;
    // 1024 bytes are eight full blocks, and the ninth is filler alone. That is why the two hashes
    // differ even though the image ends on a block boundary.
    EXPECT_EQ(hashAfter(result.out, "image doser.bin: 1024 bytes in 9 blocks"),
              text::sha256Hex(data));
    EXPECT_EQ(hashAfter(printed, "without the filler 1024 bytes"), text::sha256Hex(data))
        << printed;
    const std::string traced = read(trace);
    EXPECT_EQ(hashAfter(traced, "doser.bin: 1024 bytes"), text::sha256Hex(data));
    EXPECT_EQ(hashAfter(traced, "sent with the filler"), sentHash);
    // The hashes stand in front of the line for the opened port, so even a trace that breaks off
    // early says which image it was about.
    EXPECT_LT(traced.find("SHA-256"), traced.find(" open")) << "at the start of the trace";
}

TEST_F(CliUpload, RecordsAreValidJsonWhateverBytesTheDevicePathHolds) {
    sim::PtyDoser doser;
    // A link gives the device a name that is no valid UTF-8: 0xFF and 0xFE occur nowhere in it.
    // The 0x01 is valid but has to be escaped in JSON.
    const std::string link = folder.path().toStdString() + "/doser-\xff\xfe-\x01";
    ASSERT_EQ(::symlink(doser.path().c_str(), link.c_str()), 0);

    const ChildProcess::Result result = run({"upload", imageFile(image(20)), "-p", link, "--json"});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    const std::vector<Json> results = ofType(jsonLines(result.out), "result");
    ASSERT_EQ(results.size(), 1u) << result.out;
    // Each of the two bad bytes has become one U+FFFD, which is EF BF BD in UTF-8. The control
    // character is back unchanged after parsing.
    EXPECT_EQ(results[0]["device"],
              folder.path().toStdString() + "/doser-\xEF\xBF\xBD\xEF\xBF\xBD-\x01");
}

TEST_F(CliUpload, SeveralProgramsAppendWholeRecordsToOneLog) {
    constexpr int kPrograms = 4;
    // Held by pointer, so that growing the vectors moves neither a device nor a running program.
    std::vector<std::unique_ptr<sim::PtyDoser>> dosers;
    std::vector<std::unique_ptr<ChildProcess>> programs;
    const std::string log = folder.path().toStdString() + "/records.jsonl";
    const std::string imagePath = imageFile(image(40));
    // All the programs are started before the first one is waited for, so that their uploads
    // overlap and their records reach the log at about the same time.
    for (int i = 0; i < kPrograms; ++i) {
        dosers.push_back(std::make_unique<sim::PtyDoser>());
        programs.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{
            kCli, "upload", imagePath, "-p", dosers.back()->path(), "--log", log, "-q"}));
    }
    std::set<std::string> devices;
    for (auto& program : programs) {
        EXPECT_TRUE(exitedWith(program->wait(), 0));
    }
    // Two records mixed into one line would fail to parse in jsonLines(); a record that was lost
    // would leave the set of devices short of four.
    for (const Json& record : jsonLines(read(log))) {
        EXPECT_EQ(record["type"], "result");
        EXPECT_EQ(record["outcome"], "updated");
        devices.insert(record["device"].get<std::string>());
    }
    EXPECT_EQ(devices.size(), static_cast<std::size_t>(kPrograms));
}

TEST_F(CliUpload, RecordLogThatWouldOverwriteWhatTheRunUsesIsAUsageError) {
    PtyDevice device;
    const std::string imagePath = imageFile(image(300));
    const std::string trace = folder.path().toStdString() + "/trace.txt";
    const std::string before = read(imagePath);
    // The log is a file the run writes, so it must not be the image, the device, a folder or the
    // trace. Where log and trace name the same file, the check leaves open which of the two
    // options the message names.
    expectRuns({
        {{"upload", imagePath, "-p", device.path(), "--log", imagePath},
         64,
         {"--log", "doser.bin"}},
        {{"upload", imagePath, "-p", device.path(), "--log", device.path()}, 64, {"--log"}},
        {{"upload", imagePath, "-p", device.path(), "--log", trace, "--trace", trace}, 64, {"--"}},
        {{"upload", imagePath, "-p", device.path(), "--log", ""}, 64, {"--log"}},
        {{"upload", imagePath, "-p", device.path(), "--log", folder.path().toStdString()},
         64,
         {"--log"}},
    });
    EXPECT_EQ(read(imagePath), before);
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

// The offset is worked out from the local and the universal time, not taken from strftime, so
// half and three-quarter hours and zones west of Greenwich are where the tests look.
TEST(JsonRecords, TimesCarryTheirZonesOffsetFromUtc) {
    // The sign in TZ is the reverse of the one in the result: IST-5:30 lies east of Greenwich and
    // gives +05:30. The angle brackets allow a zone name made of digits. Three hours west,
    // midnight on New Year's Day is still 21:00 on 31 December, so the date has to change along
    // with the hour.
    const struct {
        const char* zone;
        const char* expected;
    } cases[] = {
        {"UTC0", "2026-01-01T00:00:00.250+00:00"},
        {"IST-5:30", "2026-01-01T05:30:00.250+05:30"},
        {"NPT-5:45", "2026-01-01T05:45:00.250+05:45"},
        {"<-03>3", "2025-12-31T21:00:00.250-03:00"},
        {"NST3:30", "2025-12-31T20:30:00.250-03:30"},
    };
    const char* earlier = std::getenv("TZ");
    // A copy, because the text behind getenv's pointer may change with the setenv calls below.
    const std::string kept = earlier != nullptr ? earlier : "";
    const auto newYear =
        std::chrono::system_clock::from_time_t(1767225600) + std::chrono::milliseconds(250);
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(cli::isoTime(newYear), c.expected) << c.zone;
    }
    // TZ belongs to the whole process, so without this the tests that follow, and the programs
    // they start, would run in the last zone of the table. A variable that was not set is removed
    // again and not left empty.
    if (earlier != nullptr) {
        ::setenv("TZ", kept.c_str(), 1);
    } else {
        ::unsetenv("TZ");
    }
    ::tzset();
}

TEST_F(Cli, CalibratePrintsItsRecordAsAJsonLine) {
    PtyDevice device;
    const ChildProcess::Result calibrated =
        run({"calibrate", "-p", device.path(), "--channel", "2", "--ph", "9", "--json"});
    EXPECT_TRUE(exitedWith(calibrated, 0)) << calibrated.err;
    const std::vector<Json> records = jsonLines(calibrated.out);
    ASSERT_EQ(records.size(), 1u) << calibrated.out;
    EXPECT_EQ(records[0]["type"], "result");
    EXPECT_EQ(records[0]["device"], device.path());
    EXPECT_EQ(records[0]["outcome"], "sent");
    EXPECT_EQ(records[0]["command"], "#153");
    EXPECT_NE(calibrated.err.find("sent #153"), std::string::npos) << "human lines on stderr";

    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    const ChildProcess::Result failed =
        run({"calibrate", "-p", missing, "--channel", "1", "--ph", "7", "--json"});
    EXPECT_TRUE(exitedWith(failed, 3));
    const std::vector<Json> failures = jsonLines(failed.out);
    // A failed run prints one record too, so a script finds the outcome on standard output either
    // way.
    ASSERT_EQ(failures.size(), 1u) << failed.out;
    EXPECT_EQ(failures[0]["outcome"], "port_error");
    EXPECT_EQ(failures[0]["exit_code"], 3);
    EXPECT_NE(failures[0]["error"].get<std::string>().find("No such file"), std::string::npos);
}

// ---- Files the run writes: what is refused, and what a full disk leaves ----------------------

// Started with a standard stream closed, the program keeps its number taken, so that no file it
// opens becomes that stream: the record log receives the records alone, also a refused block's
// details, which go to standard error.
TEST_F(CliUpload, ClosedStandardStreamsLeaveTheRecordLogToTheRecords) {
    const std::string data = image(200);
    for (const ClosedStreams& streams : kClosedStreams) {
        for (const bool refused : {false, true}) {
            SCOPED_TRACE(std::string(streams.redirections) + (refused ? ", refused" : ""));
            sim::Faults faults;
            // 0 refuses nothing; 1 refuses the very first block, which brings the refusal's
            // details onto standard error.
            faults.nakBlock = refused ? 1 : 0;
            sim::PtyDoser doser(faults);
            const std::string log = folder.path().toStdString() + "/records.jsonl";
            // The program appends to the log, so the records of the round before have to go.
            std::filesystem::remove(log);
            const ChildProcess::Result result =
                runProcess(withStreamsClosed(streams, {kCli, "upload", imageFile(data), "-p",
                                                       doser.path(), "--log", log}),
                           {{"HOME", folder.path().toStdString()}});
            EXPECT_TRUE(exitedWith(result, refused ? 1 : 0));
            const std::string records = read(log);
            // One newline means one record. A message that had landed in the log would add a line
            // or spoil the JSON, and the ASSERT on the next line keeps such text away from the
            // parser below, which throws.
            ASSERT_EQ(std::count(records.begin(), records.end(), '\n'), 1) << records;
            ASSERT_TRUE(Json::accept(records)) << records;
            EXPECT_EQ(Json::parse(records)["type"], "result");
        }
    }
}

// The simulator too: its device's path, printed on standard output, stays out of its log.
TEST_F(Cli, TheSimulatorKeepsClosedStandardStreamsOnTheNullDevice) {
    for (const ClosedStreams& streams : kClosedStreams) {
        SCOPED_TRACE(streams.redirections);
        const std::string link = folder.path().toStdString() + "/doser";
        const std::string log = folder.path().toStdString() + "/doser.log";
        std::filesystem::remove(log);
        ChildProcess simulator(
            withStreamsClosed(streams, {ZELMFLASH_SIM_PROGRAM, "--link", link, "--log", log}));
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        // exists() follows the link, so it becomes true only when the device behind it is there as
        // well. The simulator is then up, with its streams set.
        while (!std::filesystem::exists(link) && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(std::filesystem::exists(link));
        // Read while the simulator still runs: the descriptors of a process cannot be looked at
        // once it has ended.
        const std::vector<std::string> targets = simulator.standardDescriptorTargets();
        simulator.signal(SIGTERM);
        simulator.wait();
        EXPECT_EQ(closedStreamTargets(streams, targets),
                  std::vector<std::string>(streams.closed.size(), "/dev/null"));
        std::ifstream in(log);
        const std::string logged{std::istreambuf_iterator<char>(in), {}};
        // The path of a pseudo-terminal would be the simulator's own standard output, gone astray
        // into its log.
        EXPECT_EQ(logged.find("/dev/pts/"), std::string::npos) << logged;
    }
}

TEST_F(CliUpload, RefusedTraceOrLogLeavesEveryFileAsItWasAndMakesNone) {
    PtyDevice device;
    const std::string home = folder.path().toStdString();
    const std::string settings = home + "/zelmdev.conf";
    const std::string stored = "\xEF\xBB\xBF[DOSER]\nCOM=" + device.path() + "\n\n";
    std::ofstream(settings, std::ios::binary) << stored;
    const std::string imagePath = imageFile(image(300));
    const std::string fresh = home + "/fresh.txt";
    struct Case {
        const char* name;
        std::vector<std::string> options;
        bool storedDevice = false; // no -p: the device stored in the settings file
    };
    // The last two cases put a harmless new file first and the clash second. They pass only if
    // both options are checked before either file is made.
    const Case cases[] = {
        {"a trace over the settings file", {"--trace", settings}},
        {"a log into the settings file", {"--log", settings}},
        {"a trace over the settings file the device is read from", {"--trace", settings}, true},
        {"a log into the settings file the device is read from", {"--log", settings}, true},
        {"log and trace naming one new file", {"--log", fresh, "--trace", fresh}},
        {"a new log, then a trace over the image", {"--log", fresh, "--trace", imagePath}},
        {"a new trace, then a log into a device", {"--trace", fresh, "--log", device.path()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Bounded, should the run wrongly go on to the device, which never answers.
        std::vector<std::string> args = {"upload", imagePath, "--wake-timeout", "1"};
        // Without -p the settings file is where the device comes from, so the clash is with a file
        // the run has read and not only with a known path.
        if (!c.storedDevice) {
            args.insert(args.end(), {"-p", device.path()});
        }
        args.insert(args.end(), c.options.begin(), c.options.end());
        const ChildProcess::Result result = run(args);
        EXPECT_TRUE(exitedWith(result, 64)) << result.err;
        EXPECT_EQ(read(settings), stored);
        EXPECT_EQ(read(imagePath), image(300));
        // One file name serves all the cases and is not removed in between, so a file left by any
        // of them would show up.
        EXPECT_FALSE(std::filesystem::exists(fresh)) << "a refused run makes no file";
    }
    EXPECT_FALSE(device.waitForBytes(1, std::chrono::milliseconds(200)));
}

TEST_F(CliUpload, RecordLogThatRunsOutOfRoomKeepsEveryLineARecord) {
    if (::access("/usr/bin/prlimit", X_OK) != 0) {
        GTEST_SKIP() << "prlimit (util-linux) is needed to limit the size of a file";
    }
    const std::string earlier = "{\"type\":\"result\",\"device\":\"from an earlier run\"}\n";
    struct Case {
        const char* name;
        std::string before;     // the log's content when the run starts
        std::string limitBytes; // the largest file the run may write; empty: no limit
        std::size_t records;    // whole records in the log afterwards
    };
    // The first limit leaves 40 bytes behind the earlier record, too few for a new one. In the
    // second case the log ends without a newline, so the program has to begin a new line; the half
    // record then spoils only itself, and the earlier and the new one make 2.
    const Case cases[] = {
        // The record is cut short by the limit (EFBIG, as ENOSPC on a full disk), and taken
        // off again.
        {"a record cut short", earlier, std::to_string(earlier.size() + 40), 1},
        // A writer that could not take its part off, or was killed, left half a record.
        {"behind half a record", earlier + "{\"type\":\"res", "", 2},
    };
    const std::string log = folder.path().toStdString() + "/records.jsonl";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim::PtyDoser doser;
        std::ofstream(log, std::ios::binary) << c.before;
        std::vector<std::string> args = {
            kCli, "upload", imageFile(image(40)), "-p", doser.path(), "--log", log, "-q"};
        // The shell sets the trap and then becomes prlimit, which sets the limit and in turn
        // becomes the program, so the exit code that comes back is the program's own. The lone
        // "sh" fills $0, and what follows it is "$@".
        if (!c.limitBytes.empty()) {
            // An ignored SIGXFSZ stays ignored through exec: the write then fails with EFBIG.
            args.insert(args.begin(), {"/bin/sh", "-c", "trap '' XFSZ; exec \"$@\"", "sh",
                                       "/usr/bin/prlimit", "--fsize=" + c.limitBytes});
        }
        const ChildProcess::Result result =
            ChildProcess(args, {{"HOME", folder.path().toStdString()}}).wait();
        EXPECT_TRUE(exitedWith(result, 0)) << result.err << "the device was updated";
        EXPECT_EQ(doser.uploads().size(), 1u);
        const std::string text = read(log);
        // A log that ends with a newline lets the next record start on a line of its own.
        EXPECT_EQ(text.back(), '\n');
        std::vector<std::string> lines;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        const auto records = std::count_if(
            lines.begin(), lines.end(), [](const std::string& line) { return Json::accept(line); });
        EXPECT_EQ(static_cast<std::size_t>(records), c.records) << text;
        EXPECT_TRUE(Json::accept(lines.back())) << text;
        if (!c.limitBytes.empty()) {
            // Nothing of the record that did not fit may remain. The user learns of it on standard
            // error, with the log's path, while the exit code still speaks for the device.
            EXPECT_EQ(text, c.before) << "the part written is taken off again";
            EXPECT_NE(result.err.find("record log"), std::string::npos) << result.err;
            EXPECT_NE(result.err.find(log), std::string::npos) << result.err;
        }
    }
}

TEST_F(Cli, MalformedNetworkAddressIsAUsageErrorNamingItOnce) {
    PtyDevice device;
    const std::string imagePath = file("image.bin", 300);
    // An address without a port, one with port 0 and one with 65536, which is one above the
    // largest port number there is.
    for (const std::string address :
         {"socket://127.0.0.1", "socket://127.0.0.1:0", "rfc2217://127.0.0.1:65536"}) {
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"upload", imagePath, "-p", device.path(), "-p", address, "--wake-timeout", "1"},
                 {"calibrate", "-p", address, "--channel", "1", "--ph", "7"}}) {
            SCOPED_TRACE(args[0] + " " + address);
            const ChildProcess::Result result = run(args);
            EXPECT_TRUE(exitedWith(result, 64)) << result.err;
            // Once and no more: the message that explains the form HOST:PORT is the only place
            // that names the address.
            EXPECT_EQ(count(result.err, address), 1u) << result.err;
            EXPECT_NE(result.err.find("HOST:PORT"), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(device.transcript(), "");
}

namespace {

/// The bytes a record's path stands for: each %HH is the byte HH.
std::string pathBytes(const std::string& text) {
    std::string bytes;
    for (std::size_t at = 0; at < text.size(); ++at) {
        // Two characters must follow the percent sign for it to be decoded; otherwise it is copied
        // as it stands. at += 2 skips the digits and the loop's own step the sign, so "100%25.bin"
        // becomes "100%.bin".
        if (text[at] == '%' && at + 2 < text.size()) {
            bytes += static_cast<char>(std::stoi(text.substr(at + 1, 2), nullptr, 16));
            at += 2;
        } else {
            bytes += text[at];
        }
    }
    return bytes;
}

} // namespace

TEST(JsonRecords, PathTextKeepsEveryPathApartAndGivesItsBytesBack) {
    // Bytes that form valid UTF-8 stay readable and all others become %HH. The percent sign itself
    // becomes %25, which is what keeps the name with the text "%FF" (now "%25FF") apart from the
    // name with the byte 0xFF (now "%FF").
    const struct {
        std::string path;
        std::string text;
    } cases[] = {
        {"/srv/doser-2.1.bin", "/srv/doser-2.1.bin"},
        {"/srv/d\xC3\xB6ser \xE2\x82\xAC \xF0\x9F\x92\xA7.bin",
         "/srv/d\xC3\xB6ser \xE2\x82\xAC \xF0\x9F\x92\xA7.bin"}, // UTF-8 is kept
        {"/srv/100%.bin", "/srv/100%25.bin"},
        {"/srv/%FF.bin", "/srv/%25FF.bin"},
        {"/srv/\xFF.bin", "/srv/%FF.bin"},
        {"/srv/\xFE.bin", "/srv/%FE.bin"},
        {"/srv/\xC3.bin", "/srv/%C3.bin"},                      // a character cut short
        {"/srv/\xC0\xAF.bin", "/srv/%C0%AF.bin"},               // an overlong '/'
        {"/srv/\xED\xA0\x80.bin", "/srv/%ED%A0%80.bin"},        // a surrogate
        {"/srv/\xF4\x90\x80\x80.bin", "/srv/%F4%90%80%80.bin"}, // beyond U+10FFFF
    };
    std::set<std::string> texts;
    for (const auto& c : cases) {
        const std::string text = cli::pathText(c.path);
        EXPECT_EQ(text, c.text) << c.path;
        EXPECT_EQ(pathBytes(text), c.path);
        // The JSON library throws when it has to write a string that is not valid UTF-8, so
        // getting through dump() is the proof.
        EXPECT_NO_THROW(static_cast<void>(nlohmann::json(text).dump())) << "valid UTF-8";
        texts.insert(text);
    }
    // As many texts as there are paths: no two of them have fallen together.
    EXPECT_EQ(texts.size(), std::size(cases));
}

TEST_F(Cli, RecordsKeepImagePathsApartAndGiveASentHashOnlyForAWholeImage) {
    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    std::set<std::string> paths;
    // The names differ in one byte that is not valid UTF-8. With U+FFFD in its place, as the
    // device field has it, the two records would name the same file.
    for (const std::string name : {"doser-\xFF.bin", "doser-\xFE.bin"}) {
        const std::string imagePath = file(name, 300);
        const ChildProcess::Result result = run({"upload", imagePath, "-p", missing, "--json"});
        EXPECT_TRUE(exitedWith(result, 3)) << result.err;
        const std::vector<Json> results = ofType(jsonLines(result.out), "result");
        ASSERT_EQ(results.size(), 1u) << result.out;
        const std::string recorded = results[0]["image_path"].get<std::string>();
        EXPECT_EQ(pathBytes(recorded), imagePath);
        paths.insert(recorded);
        // The image was read and hashed before its device was found missing, so its own hash is
        // known. The hash of what was sent is left out, as nothing was.
        EXPECT_TRUE(results[0].contains("sha256"));
        EXPECT_FALSE(results[0].contains("sent_sha256")) << "nothing was sent";
    }
    EXPECT_EQ(paths.size(), 2u);
}

TEST(JsonRecords, PortListIsJsonWhateverBytesTheSystemGaveItsNames) {
    // Built by hand, since no real adapter can be counted on to have a broken name. The bad bytes
    // are in the path, the description and the serial number.
    ports::PortInfo port;
    port.path = "/dev/ttyUSB-\xFF";
    port.node = port.path;
    port.description = "UART \xFE\xC3";
    port.manufacturer = "FTDI";
    port.serialNumber = "A9\x80";
    port.vendorId = 0x0403;
    port.productId = 0x6001;
    const std::string text = cli::portListJson({port});
    ASSERT_TRUE(Json::accept(text)) << text;
    const Json list = Json::parse(text);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0]["path"], "/dev/ttyUSB-\xEF\xBF\xBD");
    EXPECT_EQ(list[0]["manufacturer"], "FTDI");
    // Vendor and product have four hexadecimal digits each, with the leading zero kept: 0x0403 is
    // written 0403.
    EXPECT_EQ(list[0]["usb_id"], "0403:6001");
    EXPECT_TRUE(list[0]["description"].is_string());
    EXPECT_TRUE(list[0]["port_text"].is_string());
}

// Scripts tell the layout of a record by its first field; a record built with a "schema" of its
// own still says the one version, once.
TEST(JsonRecords, EveryRecordBeginsWithTheSchemaVersion) {
    // The three records have no schema, no field at all, and a schema with another value, which
    // has to give way to the real one.
    const struct {
        const char* what;
        cli::Json record;
    } cases[] = {
        {"an event", {{"type", "event"}, {"device", "/dev/ttyUSB0"}}},
        {"an empty object", cli::Json::object()},
        {"one with a schema of its own", {{"type", "result"}, {"schema", 7}}},
    };
    for (const auto& c : cases) {
        const cli::Json line = cli::Json::parse(cli::jsonLine(c.record));
        ASSERT_FALSE(line.empty()) << c.what;
        // Parsed as cli::Json because the order of the fields matters here: nlohmann::json sorts
        // its keys and would put "device" before "schema".
        EXPECT_EQ(line.begin().key(), "schema") << c.what;
        EXPECT_EQ(line["schema"], cli::kRecordSchema) << c.what;
        // A schema the record brought along is replaced and not doubled, so its two fields stay
        // two, while the two fields of the event become three.
        EXPECT_EQ(line.size(), c.record.contains("schema") ? c.record.size() : c.record.size() + 1)
            << c.what;
    }
    ports::PortInfo port;
    port.path = "/dev/ttyUSB0";
    port.node = port.path;
    for (const cli::Json& object : cli::Json::parse(cli::portListJson({port, port}))) {
        EXPECT_EQ(object.begin().key(), "schema") << object;
        EXPECT_EQ(object["schema"], cli::kRecordSchema) << object;
    }
}

namespace {

/// The lines of a help text, without the carriage returns a terminal adds.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Counts bytes, which are columns as long as the line is plain ASCII.
std::size_t longestLine(const std::string& text) {
    std::size_t longest = 0;
    for (const std::string& line : linesOf(text)) {
        longest = std::max(longest, line.size());
    }
    return longest;
}

/// The codes an "Exit codes:" list of a help text names.
std::set<int> exitCodesIn(const std::string& help) {
    std::set<int> codes;
    const std::regex entry(R"(^  ([0-9]+) +\S)");
    bool inList = false;
    for (const std::string& line : linesOf(help)) {
        // Once the heading has been seen, the rest of the text is searched. An entry has its
        // number right behind two blanks; the continuation lines of a wrapped entry are set in
        // further and do not match.
        inList = inList || line == "Exit codes:";
        std::smatch match;
        if (inList && std::regex_search(line, match, entry)) {
            codes.insert(std::stoi(match[1]));
        }
    }
    return codes;
}

} // namespace

TEST_F(Cli, EachCommandsHelpListsItsOwnExitCodesAndAnExampleOfItsOwn) {
    struct Row {
        std::vector<std::string> command;
        std::set<int> exitCodes;
        std::vector<std::string> has;
        std::vector<std::string> hasNot;
    };
    // Codes 2, 3 and 4 stand for a silent boot loader, a port error and an unusable image. ports
    // has none of the three and calibrate only the port error. hasNot keeps the examples of one
    // command out of the help of another.
    const Row rows[] = {
        {{}, {0, 1, 2, 3, 4, 64, 130}, {"fewer than 11 bytes"}, {"empty"}},
        {{"ports"}, {0, 1, 64, 130}, {"zelmflash-cli ports --wait"}, {"ser2net"}},
        {{"upload"},
         {0, 1, 2, 3, 4, 64, 130},
         {"zelmflash-cli upload doser.bin -p rfc2217://", "fewer than 11 bytes"},
         {"zelmflash-cli calibrate", "empty"}},
        {{"calibrate"},
         {0, 1, 3, 64},
         {"zelmflash-cli calibrate -p /dev/ttyUSB0 --channel 1 --ph 7"},
         {"zelmflash-cli upload", "ser2net.yaml"}},
    };
    for (const Row& row : rows) {
        std::vector<std::string> args = row.command;
        args.push_back("--help");
        SCOPED_TRACE(args.front());
        const ChildProcess::Result result = run(args);
        EXPECT_TRUE(exitedWith(result, 0));
        EXPECT_EQ(exitCodesIn(result.out), row.exitCodes) << result.out;
        for (const std::string& part : row.has) {
            EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
        }
        for (const std::string& part : row.hasNot) {
            EXPECT_EQ(result.out.find(part), std::string::npos) << part << "\n" << result.out;
        }
    }
}

// A pipe gets 80 columns; a terminal its own width.
TEST_F(Cli, HelpIsWrappedToTheWidthOfItsReader) {
    for (const std::string command : {"ports", "upload", "station", "calibrate"}) {
        SCOPED_TRACE(command);
        const ChildProcess::Result piped = run({command, "--help"});
        // The pipe has no width to ask for, so the default applies. The carriage returns a
        // terminal adds are taken off by linesOf() and do not count in either measurement.
        EXPECT_LE(longestLine(piped.out), 80u) << piped.out;
        for (const unsigned short columns : {60, 120}) {
            SCOPED_TRACE(columns);
            const OutputTerminal terminal(50, columns);
            const ChildProcess::Result onTerminal =
                ChildProcess({kCli, command, "--help"}, {{"HOME", folder.path().toStdString()}},
                             terminal.slave())
                    .wait();
            EXPECT_TRUE(exitedWith(onTerminal, 0));
            const std::string text = terminal.textHaving("Exit codes:");
            EXPECT_LE(longestLine(text), columns) << text;
            // Checked for 120 columns only: staying within the width would also hold for a help
            // text fixed at 80, so at least one line has to be longer than that.
            if (columns > 80) {
                EXPECT_GT(longestLine(text), 80u) << "the room of a wide terminal is used";
            }
        }
    }
}

// The advice on what to check is due 30 s into the silence (ConsoleDisplays tests it on a
// virtual clock): a timeout before then ends each device's upload without it, with the timeout's
// exit code and its own advice.
TEST_F(CliUpload, BootLoaderSilentForTwelveSecondsTimesOutBeforeTheAdviceIsDue) {
    sim::Faults silent;
    silent.noFirmware = true;
    // Far more than the 12 s of this test can use up, so the boot loader stays silent to the end.
    silent.wakeAfter = 1000000;
    sim::PtyDoser rescued(silent), first(silent), second(silent);
    const std::string data = image(300);
    const auto started = [&](std::vector<std::string> options) {
        std::vector<std::string> args = {kCli, "upload", imageFile(data)};
        args.insert(args.end(), options.begin(), options.end());
        return ChildProcess(args, {{"HOME", folder.path().toStdString()}});
    };
    // Both programs are started before either is waited for, so the 12 s pass once and not twice.
    ChildProcess rescue = started({"-p", rescued.path(), "--rescue", "--wake-timeout", "12"});
    ChildProcess plain = started({"-p", first.path(), "-p", second.path(), "--wake-timeout", "12"});
    const ChildProcess::Result rescueResult = rescue.wait();
    const ChildProcess::Result plainResult = plain.wait();

    EXPECT_TRUE(exitedWith(rescueResult, 2)) << rescueResult.err;
    EXPECT_EQ(count(rescueResult.out, "The boot loader has not answered"), 0u) << rescueResult.out;
    EXPECT_NE(rescueResult.err.find("did not answer within 12 s"), std::string::npos);

    EXPECT_TRUE(exitedWith(plainResult, 2)) << plainResult.err;
    EXPECT_EQ(count(plainResult.out, "The boot loader has not answered"), 0u) << plainResult.out;
    // Once for each of the two devices. The rescue run is not asked about this, as it sends no
    // reset request that could go unanswered.
    EXPECT_EQ(count(plainResult.err, "Nothing answered the reset request either"), 2u)
        << plainResult.err;
    EXPECT_EQ(count(plainResult.out, "--rescue"), 0u) << plainResult.out;
    EXPECT_TRUE(first.uploads().empty());
}

// ---- A production line: station, and the expected image ------------------------------------

namespace {

/// A Doser plugged into the line: a simulated device with a link to it in the watched folder,
/// as an adapter's node comes and goes. Unplugging takes the link away before the device.
class PluggedDoser {
public:
    explicit PluggedDoser(std::string link, sim::Faults faults = {})
        : doser(faults), link_(std::move(link)) {
        // The device is a member and exists before this body runs, so the link leads somewhere
        // from the moment the station can see it.
        std::filesystem::create_symlink(doser.path(), link_);
    }
    // The body runs before the members are destroyed, which gives the order of unplugging.
    // remove() takes the link and not its target, and a link that a test has already taken away is
    // no error.
    ~PluggedDoser() { std::filesystem::remove(link_); }
    PluggedDoser(const PluggedDoser&) = delete;
    PluggedDoser& operator=(const PluggedDoser&) = delete;

    sim::PtyDoser doser;

private:
    std::string link_;
};

class CliStation : public CliUpload {
protected:
    // The folder is made before any station starts, so its pattern has something to watch from the
    // beginning; the tests about missing folders use others below it.
    CliStation() { std::filesystem::create_directory(line()); }
    std::string line() const { return folder.path().toStdString() + "/line"; }
    ChildProcess station(const std::string& data, std::vector<std::string> options,
                         int standardOutput = -1) const {
        return watching(data, {line() + "/doser*"}, std::move(options), standardOutput);
    }
    /// The station watching each pattern given.
    ChildProcess watching(const std::string& data, const std::vector<std::string>& patterns,
                          std::vector<std::string> options, int standardOutput = -1) const {
        std::vector<std::string> args = {kCli, "station", imageFile(data)};
        for (const std::string& pattern : patterns) {
            args.insert(args.end(), {"-p", pattern});
        }
        args.insert(args.end(), options.begin(), options.end());
        return ChildProcess(args, {{"HOME", folder.path().toStdString()}}, standardOutput);
    }
    std::string logPath() const { return folder.path().toStdString() + "/line.jsonl"; }
    /// Waits until the record log holds count result records (a device's upload is over only
    /// once its record is written), at most 20 s.
    bool logHoldsResults(std::size_t count) const {
        // Reads the whole log anew each time. jsonLines() checks every line as it goes, so a
        // record seen half written would fail the test.
        for (int i = 0; i < 2000; ++i) {
            if (ofType(jsonLines(read(logPath())), "result").size() >= count) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
};

// The outcomes of a device are in the order of its records, so one flashed on two connections has
// two entries. Records of other types, for skipped entries and for the station's summary, are left
// out.
std::map<std::string, std::vector<std::string>> outcomesByDevice(const std::vector<Json>& records) {
    std::map<std::string, std::vector<std::string>> outcomes;
    for (const Json& record : ofType(records, "result")) {
        outcomes[record.value("device", "")].push_back(record.value("outcome", ""));
    }
    return outcomes;
}

} // namespace

TEST_F(CliStation, FlashesEachDoserOncePerConnectionBesideAFailingOneUntilTheCount) {
    const std::string data = image(300);
    const std::string log = folder.path().toStdString() + "/line.jsonl";
    // Three updates end the watch: one for doser1 and two for doser3, before and after it is
    // plugged in again. The refused doser2 does not count towards them.
    ChildProcess cli = station(data, {"--count", "3", "--json", "--log", log});
    const PluggedDoser stays(line() + "/doser1");
    sim::Faults nakBlock2;
    nakBlock2.nakBlock = 2;
    PluggedDoser failing(line() + "/doser2", nakBlock2);
    auto replugged = std::make_unique<PluggedDoser>(line() + "/doser3");
    ASSERT_TRUE(
        replugged->doser.waitForEvent(sim::EventKind::UploadEnded, std::chrono::seconds(20)));
    // The refusal has to have happened before the third update can end the watch, or the summary
    // could miss it.
    ASSERT_TRUE(failing.doser.waitForEvent(sim::EventKind::BlockRefused, std::chrono::seconds(20)));
    // Takes the link away and then the device. The same name coming back is a new connection, so
    // it has to be flashed again.
    replugged.reset();
    replugged = std::make_unique<PluggedDoser>(line() + "/doser3");
    ASSERT_TRUE(
        replugged->doser.waitForEvent(sim::EventKind::UploadEnded, std::chrono::seconds(20)));

    const ChildProcess::Result result = cli.wait(); // the third update ends the watch

    // The count was reached, but one device failed, and its code is the one the station ends with.
    EXPECT_TRUE(exitedWith(result, 1)) << result.err;
    EXPECT_EQ(stays.doser.uploads(), std::vector<std::string>{withFiller(data)});
    EXPECT_EQ(replugged->doser.uploads(), std::vector<std::string>{withFiller(data)});
    EXPECT_TRUE(failing.doser.uploads().empty());
    const std::vector<Json> records = jsonLines(result.out);
    using Outcomes = std::map<std::string, std::vector<std::string>>;
    EXPECT_EQ(outcomesByDevice(records), (Outcomes{{line() + "/doser1", {"updated"}},
                                                   {line() + "/doser2", {"not_acknowledged"}},
                                                   {line() + "/doser3", {"updated", "updated"}}}))
        << result.out;
    EXPECT_EQ(outcomesByDevice(jsonLines(read(log))), outcomesByDevice(records));
    const std::vector<Json> summary = ofType(records, "station");
    ASSERT_EQ(summary.size(), 1u) << result.out;
    EXPECT_EQ(summary[0]["flashed"], 3);
    EXPECT_EQ(summary[0]["failed"], 1);
    EXPECT_EQ(summary[0]["exit_code"], 1);
    EXPECT_NE(result.err.find("3 flashed, 1 failed"), std::string::npos) << result.err;
}

TEST_F(CliStation, FastTransferReachesEveryDoserItFlashesAndSaysSoInTheRecords) {
    const std::string data = image(1000);
    // The first update ends the watch, so the test needs no signal to stop the station.
    ChildProcess cli = station(data, {"--count", "1", "--fast", "--json"});
    const PluggedDoser plugged(line() + "/doser1");
    const ChildProcess::Result result = cli.wait();
    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    EXPECT_EQ(plugged.doser.uploads(), std::vector<std::string>{withFiller(data)});
    const std::vector<Json> results = ofType(jsonLines(result.out), "result");
    ASSERT_EQ(results.size(), 1u) << result.out;
    EXPECT_EQ(results[0]["fast"], true);
}

// The first Ctrl-C ends the watch and lets the upload in hand finish; the second interrupts it.
// The device keeps its boot loader silent for a while (or for good), so the upload runs when
// the signals come.
TEST_F(CliStation, FirstInterruptLetsUploadsFinishAndTheSecondInterruptsThem) {
    struct Row {
        int interrupts;
        int wakeAfter;
        std::vector<std::string> outcomes;
    };
    // The first device answers after a while, so that its upload can finish after the one
    // interrupt. The second does not answer within the test, so that only the second interrupt can
    // end it.
    for (const Row& row : {Row{1, 60, {"updated"}}, Row{2, 1'000'000, {"interrupted"}}}) {
        SCOPED_TRACE(row.interrupts);
        const std::string data = image(300);
        const std::string log = folder.path().toStdString() + "/line.jsonl";
        std::filesystem::remove(log);
        OutputTerminal terminal(24);
        // A wake timeout of 0 is no limit, so the upload to the silent device cannot end by itself
        // with another outcome.
        ChildProcess cli = station(data, {"--wake-timeout", "0", "--log", log}, terminal.slave());
        sim::Faults lateSwitch;
        lateSwitch.wakeAfter = row.wakeAfter;
        PluggedDoser plugged(line() + "/doser1", lateSwitch);
        // The device has been sent a byte to wake it, so the upload is under way when the signals
        // come.
        ASSERT_TRUE(plugged.doser.waitForEvent(sim::EventKind::WakeByte, std::chrono::seconds(20)));
        EXPECT_NE(terminal.textHaving("Running 1").find("Flashed 0  Failed 0  Running 1"),
                  std::string::npos)
            << "the tally heads the live lines";

        cli.signal(SIGINT);
        // The second signal has to wait until the first has shown its effect: two pending SIGINTs
        // merge into one, and the program would see only a single Ctrl-C.
        ASSERT_NE(terminal.textHaving("Stopped watching").find("Stopped watching"),
                  std::string::npos);
        if (row.interrupts == 2) {
            cli.signal(SIGINT);
        }
        const ChildProcess::Result result = cli.wait();

        EXPECT_TRUE(exitedWith(result, 130)) << result.err;
        const std::string screen = terminal.textHaving("Station stopped");
        // From the last mention on, because the screen's text holds everything ever written,
        // including the tally lines that were cleared long before.
        const std::string belowSummary = screen.substr(screen.rfind("Station stopped"));
        EXPECT_EQ(belowSummary.find("Flashed"), std::string::npos)
            << "the tally is cleared before the summary:\n"
            << belowSummary;
        EXPECT_EQ(outcomesByDevice(jsonLines(read(log)))[line() + "/doser1"], row.outcomes);
        EXPECT_EQ(plugged.doser.uploads().size(), row.interrupts == 1 ? 1u : 0u);
    }
}

// What chmod, chown or udev change on a Doser that stays connected is no new connection: the
// Doser is flashed once. A second Doser plugged in after the change makes the station look again.
TEST_F(CliStation, MetadataChangesOfAConnectedDoserDoNotFlashItAgain) {
    struct Row {
        const char* change;
        /// Whether the pattern names the device node itself rather than a link to it.
        bool nodeNamed;
        std::function<int(const std::string& link, const std::string& node)> apply;
    };
    // Giving the link its present owner and group changes neither of them, but it does renew the
    // time of its last status change, which a station could mistake for a new connection.
    const Row rows[] = {
        {"chmod through the link", false,
         [](const std::string& link, const std::string&) { return ::chmod(link.c_str(), 0666); }},
        {"chown -h of the link", false,
         [](const std::string& link, const std::string&) {
             return ::lchown(link.c_str(), ::getuid(), ::getgid());
         }},
        {"chmod of the node a pattern names", true,
         [](const std::string&, const std::string& node) { return ::chmod(node.c_str(), 0666); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        const std::string data = image(300);
        std::filesystem::remove(logPath());
        PluggedDoser first(line() + "/doser1");
        std::vector<std::string> patterns = {line() + "/doser*"};
        // Without the link the Doser can be found under its node alone, which the added pattern
        // names.
        if (row.nodeNamed) {
            std::filesystem::remove(line() + "/doser1");
            patterns.push_back(first.doser.path());
        }
        // The first Doser is already plugged in when the station starts, and it must have its
        // record before the change is made; otherwise the change could come before the upload.
        ChildProcess cli = watching(data, patterns, {"--log", logPath()});
        ASSERT_TRUE(logHoldsResults(1));

        ASSERT_EQ(row.apply(line() + "/doser1", first.doser.path()), 0) << std::strerror(errno);
        PluggedDoser second(line() + "/doser2");
        ASSERT_TRUE(logHoldsResults(2)); // a second upload to the first would start with it
        cli.signal(SIGINT);
        const ChildProcess::Result result = cli.wait();

        EXPECT_TRUE(exitedWith(result, 130)) << result.err;
        EXPECT_EQ(first.doser.uploads().size(), 1u);
        const auto outcomes = outcomesByDevice(jsonLines(read(logPath())));
        const std::string firstName = row.nodeNamed ? first.doser.path() : line() + "/doser1";
        EXPECT_EQ(outcomes.at(firstName), std::vector<std::string>{"updated"}) << result.out;
        EXPECT_NE(result.out.find("2 flashed, 0 failed"), std::string::npos) << result.out;
    }
}

// The names a station is given: one Doser under two patterns (its node and a stable link, as
// /dev/ttyUSB0 and /dev/serial/by-id/ name an adapter) is one device, flashed once; a port list
// file names patterns as upload's does.
TEST_F(CliStation, EachDoserIsFlashedOnceWhateverTheNamesItIsFoundUnder) {
    const std::string list = folder.path().toStdString() + "/patterns.txt";
    const std::string byId = line() + "/by-id";
    struct Row {
        const char* names;
        std::vector<std::string> patterns;
    };
    // The order of the patterns is turned round in the second row because the first match could
    // decide under which name the device is taken.
    const Row rows[] = {
        {"two patterns", {line() + "/doser*", byId + "/*"}},
        {"the same two in another order", {byId + "/*", line() + "/doser*"}},
        {"a pattern list", {"@" + list}},
    };
    std::filesystem::create_directory(byId);
    std::ofstream(list) << "# the line's two forms\n" << line() << "/doser*\n" << byId << "/*\n";
    for (const Row& row : rows) {
        SCOPED_TRACE(row.names);
        const std::string data = image(300);
        std::filesystem::remove(logPath());
        ChildProcess cli = watching(data, row.patterns, {"--log", logPath()});
        PluggedDoser plugged(line() + "/doser1");
        // A second name for the same device, made after the first, when the station may already
        // have begun with it.
        std::filesystem::create_symlink(plugged.doser.path(), byId + "/usb-Doser-if00");
        ASSERT_TRUE(
            plugged.doser.waitForEvent(sim::EventKind::UploadEnded, std::chrono::seconds(20)));
        cli.signal(SIGINT);
        const ChildProcess::Result result = cli.wait();
        // PluggedDoser removes only its own link. This one would be in the way when the next round
        // makes it again.
        std::filesystem::remove(byId + "/usb-Doser-if00");

        EXPECT_TRUE(exitedWith(result, 130)) << result.out << result.err;
        EXPECT_EQ(plugged.doser.uploads(), std::vector<std::string>{withFiller(data)});
        const std::vector<Json> results = ofType(jsonLines(read(logPath())), "result");
        ASSERT_EQ(results.size(), 1u) << read(logPath());
        EXPECT_EQ(results[0]["outcome"], "updated");
        EXPECT_NE(result.out.find("1 flashed, 0 failed"), std::string::npos) << result.out;
    }
}

// An entry under a pattern that is no terminal, or is gone by the time it is opened (a plug that
// bounced), is no Doser that failed: it is skipped, said so on the console and in the record
// log, and the Doser plugged in after it makes the count.
TEST_F(CliStation, EntriesThatAreNoDoserAreSkippedAndLeftOutOfTheTally) {
    struct Row {
        const char* entry;
        std::string reason;
        /// Puts the entry at path; returns what keeps it there, or nothing.
        std::function<std::shared_ptr<void>(const std::string& path, const OutputTerminal&)> put;
    };
    // The three entries fail at different points: the first opens but is no terminal, the second
    // exists but cannot be opened, the third is gone before the station gets to it. Only the first
    // can be called no terminal; the other two count as gone.
    const Row rows[] = {
        {"a link to the null device", "not_a_terminal",
         [](const std::string& path, const OutputTerminal&) {
             std::filesystem::create_symlink("/dev/null", path);
             return std::shared_ptr<void>();
         }},
        {"a pseudo-terminal whose other end never lets it be opened", "gone",
         [](const std::string& path, const OutputTerminal&) {
             // On Linux a slave cannot be opened until unlockpt has been called on its master. The
             // shared_ptr holds no object, but its deleter runs all the same and closes the master
             // at the end of the round.
             const int master = ::posix_openpt(O_RDWR | O_NOCTTY); // never unlocked
             std::filesystem::create_symlink(::ptsname(master), path);
             return std::shared_ptr<void>(nullptr, [master](void*) { ::close(master); });
         }},
        {"a plug that bounced", "gone",
         [](const std::string& path, const OutputTerminal& terminal) {
             auto bouncing = std::make_unique<PluggedDoser>(path);
             // Unplugged once the station has taken it, before it opens it.
             terminal.textHaving("Running 1");
             bouncing.reset();
             return std::shared_ptr<void>();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.entry);
        const std::string data = image(300);
        std::filesystem::remove(logPath());
        OutputTerminal terminal(24);
        ChildProcess cli = station(data, {"--count", "1", "--log", logPath()}, terminal.slave());
        terminal.textHaving("Watching");
        const std::shared_ptr<void> entry = row.put(line() + "/doser0", terminal);
        // Waits until the entry has been dealt with. The good Doser would otherwise reach the
        // count of 1 and end the watch before the entry was skipped.
        terminal.textHaving("skipped");
        const PluggedDoser plugged(line() + "/doser1");
        const ChildProcess::Result result = cli.wait();
        // In the third row the link has already gone, and removing it again does nothing.
        std::filesystem::remove(line() + "/doser0");

        const std::string screen = terminal.textHaving("Station stopped");
        EXPECT_TRUE(exitedWith(result, 0)) << screen;
        EXPECT_EQ(plugged.doser.uploads(), std::vector<std::string>{withFiller(data)});
        EXPECT_NE(screen.find(line() + "/doser0: skipped"), std::string::npos) << screen;
        EXPECT_NE(screen.find("1 flashed, 0 failed, 1 skipped"), std::string::npos) << screen;
        const std::vector<Json> records = jsonLines(read(logPath()));
        const std::vector<Json> skipped = ofType(records, "skipped");
        ASSERT_EQ(skipped.size(), 1u) << read(logPath());
        EXPECT_EQ(skipped[0]["device"], line() + "/doser0");
        EXPECT_EQ(skipped[0]["reason"], row.reason);
        // The skipped entry has no result record at all, so it cannot be taken for a Doser that
        // failed.
        EXPECT_EQ(outcomesByDevice(records), (std::map<std::string, std::vector<std::string>>{
                                                 {line() + "/doser1", {"updated"}}}));
    }
}

// A pattern's folder that does not exist yet is watched for, through the nearest folder that
// does, and a folder removed and made again is followed: the Dosers plugged in there are
// flashed.
TEST_F(CliStation, FoldersMadeLaterOrMadeAgainAreFollowed) {
    struct Row {
        std::string folder;
        bool existsAtStart;
        /// Each round makes the folder anew and plugs one Doser into it.
        int rounds;
    };
    // One missing folder, two missing levels at once, a folder that is there and is then replaced,
    // and one that is missing first and replaced later.
    const Row rows[] = {
        {line() + "/later", false, 1},
        {line() + "/two/levels", false, 1},
        {line() + "/again", true, 2},
        {line() + "/soon/again", false, 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.folder);
        const std::string data = image(300);
        std::filesystem::remove_all(line());
        std::filesystem::create_directory(line());
        if (row.existsAtStart) {
            std::filesystem::create_directories(row.folder);
        }
        OutputTerminal terminal(24);
        ChildProcess cli = watching(data, {row.folder + "/doser*"},
                                    {"--count", std::to_string(row.rounds)}, terminal.slave());
        // The station must be watching before the folders change, or it would only find the
        // finished state. What it says first tells whether it found the folder.
        terminal.textHaving(row.existsAtStart ? "Watching" : "does not exist yet");
        for (int round = 0; round < row.rounds; ++round) {
            SCOPED_TRACE(round);
            // Only the first round of a folder that existed from the start uses it as it is. Every
            // other round removes it, if it is there, and makes it again.
            if (round > 0 || !row.existsAtStart) {
                std::filesystem::remove_all(row.folder);
                std::filesystem::create_directories(row.folder);
            }
            // Unplugged at the end of each round, so that the next one removes a folder whose
            // Doser has gone.
            PluggedDoser plugged(row.folder + "/doser1");
            EXPECT_TRUE(
                plugged.doser.waitForEvent(sim::EventKind::UploadEnded, std::chrono::seconds(20)));
        }
        // The count equals the number of rounds, so the station ends by itself once each of the
        // Dosers has been flashed.
        const ChildProcess::Result result = cli.wait();
        EXPECT_TRUE(exitedWith(result, 0)) << terminal.textHaving("Station stopped");
    }
}

// A shift keeps counts, not a line per device: the summary names the last 20 failures and says
// so when there were more.
TEST_F(CliStation, SummaryNamesTheLastFailuresOfAShift) {
    // Two more than the 20 failures that the summary names, so that the list has to leave some
    // out.
    constexpr std::size_t kSilent = 22;
    const std::string data = image(300);
    std::vector<std::unique_ptr<PtyDevice>> silent; // no boot loader answers
    ChildProcess cli = station(data, {"--rescue", "--wake-timeout", "0.1", "--log", logPath()});
    for (std::size_t i = 0; i < kSilent; ++i) {
        silent.push_back(std::make_unique<PtyDevice>());
        std::filesystem::create_symlink(silent.back()->path(),
                                        line() + "/doser" + std::to_string(i));
    }
    // All 22 uploads must be over before the interrupt, so that the summary counts each of them as
    // failed.
    ASSERT_TRUE(logHoldsResults(kSilent));
    cli.signal(SIGINT);
    const ChildProcess::Result result = cli.wait();

    // The code of the failures, although Ctrl-C ended the watch; in the tests where nothing
    // failed, the same signal gives 130.
    EXPECT_TRUE(exitedWith(result, 2)) << result.err;
    const std::string summary = result.out.substr(result.out.rfind("Station stopped"));
    EXPECT_EQ(summary.find("Station stopped: 0 flashed, 22 failed.\n  The last 20 failures:\n"), 0u)
        << summary;
    EXPECT_EQ(count(summary, "boot loader silent"), 20u) << summary;
}

TEST_F(CliStation, WhatCannotBeWatchedIsAUsageError) {
    const std::string image = file("image.bin", 300);
    // A station watches folders for names that come and go. A network address and auto have no
    // such folder, an image file is none, and a wildcard is allowed in the last part of a path
    // only. A count of 0 would be over before it began.
    expectRuns({
        {{"station", image}, 64, {"--port"}},
        {{"station", image, "-p", "socket://127.0.0.1:3001"}, 64, {"cannot be watched"}},
        {{"station", image, "-p", "auto"}, 64, {"cannot be watched"}},
        {{"station", image, "-p", "usb:xyz"}, 64, {"usb:VID:PID"}},
        {{"station", image, "-p", image + "/doser*"}, 64, {"is no folder"}},
        {{"station", image, "-p", line() + "/*/doser"}, 64, {"must end in a device's name"}},
        {{"station", image, "-p", line() + "/doser*", "--count", "0"}, 64, {"--count"}},
    });
}

// An image that is not the one expected never reaches a device; the hash is compared whatever
// the case of its digits.
TEST_F(CliStation, ImageWithAnotherHashThanExpectedIsRefusedBeforeAnyDeviceIsTouched) {
    const std::string data = image(300);
    const std::string right = text::sha256Hex(data);
    std::string upper = right;
    std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
    const std::string wrong = text::sha256Hex("another image");
    struct Row {
        std::string expected;
        int exitCode;
        std::vector<std::string> errorHas;
    };
    // Besides the right hash in both cases and the hash of other data, there are two values that
    // are no hash: one with 63 digits, and one with the full 64 characters of which the first is
    // no hexadecimal digit. Those are usage errors (64), while a well-formed hash that does not
    // match is a matter of the image (4).
    const Row rows[] = {
        {right, 0, {}},
        {upper, 0, {}},
        {wrong, 4, {right, wrong}},
        {right.substr(1), 64, {"--expect-sha256"}},
        {"g" + right.substr(1), 64, {"--expect-sha256"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        sim::PtyDoser doser;
        const ChildProcess::Result result =
            start(data, doser, -1, {"--expect-sha256", row.expected}).wait();
        EXPECT_TRUE(exitedWith(result, row.exitCode)) << result.err;
        for (const std::string& part : row.errorHas) {
            EXPECT_NE(result.err.find(part), std::string::npos) << result.err;
        }
        EXPECT_EQ(doser.uploads().size(), row.exitCode == 0 ? 1u : 0u);
        if (row.exitCode != 0) {
            EXPECT_EQ(doser.received(), "") << "nothing written to the device";
        }
    }
    // The station refuses before it watches, so it ends without Ctrl-C.
    const PluggedDoser plugged(line() + "/doser1");
    // --count is not given, so a station that went on to watch would flash the plugged device and
    // not come back from wait().
    for (const auto& [expected, exitCode] : {std::pair{wrong, 4}, std::pair{right.substr(1), 64}}) {
        const ChildProcess::Result result = station(data, {"--expect-sha256", expected}).wait();
        EXPECT_TRUE(exitedWith(result, exitCode)) << result.err;
    }
    EXPECT_EQ(plugged.doser.received(), "");
}

namespace {

/// Image files made at test time by the tools a Doser developer uses (binutils' objcopy, Debian's
/// srec_cat, zip, gzip, ...), each run as a program in the test's folder.
class CliImageFiles : public CliUpload {
protected:
    std::string path(const std::string& name) const {
        return folder.path().toStdString() + "/" + name;
    }
    void write(const std::string& name, const std::string& bytes) const {
        std::ofstream(path(name), std::ios::binary) << bytes;
    }
    /// Runs command with sh in the folder; fails the test when it fails.
    void shell(const std::string& command) const {
        const ChildProcess::Result result =
            runProcess({"/bin/sh", "-c", "cd '" + folder.path().toStdString() + "' && " + command});
        // Shows the command and its error output on failure, which is also how a tool that is not
        // installed makes itself known.
        ASSERT_TRUE(exitedWith(result, 0)) << command << "\n" << result.err;
    }
    ChildProcess::Result upload(const std::string& file, const sim::PtyDoser& doser,
                                const std::vector<std::string>& options) const {
        // With --json the records are alone on standard output and the lines for people go to
        // standard error, which is where the tests look for each.
        std::vector<std::string> args = {"upload", path(file), "-p", doser.path(), "--json"};
        args.insert(args.end(), options.begin(), options.end());
        return run(args);
    }
};

std::string fromFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Worked out by Qt and not by text::sha256Hex, so that the expected hash does not depend on the
// project's own code.
std::string sha256Of(const std::string& bytes) {
    return QCryptographicHash::hash(QByteArray::fromStdString(bytes), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

/// The result record among the JSON lines of out.
nlohmann::json resultRecord(const std::string& out) {
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // Parses without exceptions: a line that is no JSON comes back as discarded and is passed
        // over. Without a result record the function returns null, which its caller tells by
        // is_object().
        const nlohmann::json record = nlohmann::json::parse(line, nullptr, false);
        if (!record.is_discarded() && record.value("type", "") == "result") {
            return record;
        }
    }
    return {};
}

} // namespace

// The Doser receives exactly the bytes of the .bin the record file was made of, gaps filled with
// the erased state of flash, whichever tool wrote it.
TEST_F(CliImageFiles, RecordFilesWrittenByTheToolsAreSentAsTheBinTheyWereMadeOf) {
    const std::string bin = image(1000), low = image(300), high = image(200);
    write("image.bin", bin);
    write("low.bin", low);
    write("high.bin", high);
    // low covers the addresses 0 to 299 and high starts at 0x400, which is 1024, so 724 bytes of
    // 0xFF lie between them. The whole has 1224 bytes and ends at 0x04C7.
    const std::string withGap = low + std::string(0x400 - low.size(), '\xFF') + high;
    struct Case {
        const char* name;
        std::string command; // makes the file from the .bin files
        std::string file;
        std::vector<std::string> options;
        std::string image;
        std::string format;
        std::string imageLine; // what the command line says it read
    };
    // With --base the image begins at the address given and not at the first data. 131072 is
    // 0x20000 and the data starts at 0x20010, so 16 bytes of 0xFF come first and the 1000 bytes
    // become 1016. The last row shows that the content decides about the format: a raw image stays
    // raw under the name .hex.
    const Case cases[] = {
        {"objcopy Intel HEX",
         "objcopy -I binary -O ihex image.bin fw.hex",
         "fw.hex",
         {},
         bin,
         "ihex",
         "fw.hex: Intel HEX, 0x0000\u20130x03E7, 1000 bytes in 8 blocks"},
        {"objcopy S19",
         "objcopy -I binary -O srec --srec-len 32 image.bin fw.s19",
         "fw.s19",
         {},
         bin,
         "srec",
         "fw.s19: S-record, 0x0000\u20130x03E7, 1000 bytes"},
        {"srec_cat S28",
         "srec_cat image.bin -binary -o fw.s28 -motorola -address-length=3",
         "fw.s28",
         {},
         bin,
         "srec",
         "S-record"},
        {"objcopy S37",
         "objcopy -I binary -O srec --srec-forceS3 image.bin fw.s37",
         "fw.s37",
         {},
         bin,
         "srec",
         "S-record"},
        {"srec_cat Intel HEX with a gap",
         "srec_cat low.bin -binary high.bin -binary -offset 0x400 -o fw.ihex -intel",
         "fw.ihex",
         {},
         withGap,
         "ihex",
         "Intel HEX, 0x0000\u20130x04C7, 1224 bytes"},
        {"srec_cat S-record with a gap, CR LF line ends",
         "srec_cat low.bin -binary high.bin -binary -offset 0x400 -o - -motorola | "
         "sed 's/$/\\r/' > gap.mot",
         "gap.mot",
         {},
         withGap,
         "srec",
         "S-record, 0x0000\u20130x04C7"},
        {"objcopy Intel HEX above 0, with --base",
         "objcopy -I binary -O ihex --change-addresses 0x08000000 image.bin flash.hex",
         "flash.hex",
         {"--base", "0x08000000"},
         bin,
         "ihex",
         "Intel HEX, 0x08000000\u20130x080003E7, 1000 bytes"},
        {"srec_cat S37 above 0, with a decimal --base below its data",
         "srec_cat image.bin -binary -offset 0x20010 -o flash.s37 -motorola -address-length=4",
         "flash.s37",
         {"--base", "131072"},
         std::string(16, '\xFF') + bin,
         "srec",
         "S-record, 0x00020000\u20130x000203F7, 1016 bytes"},
        {"a raw image named .hex",
         "cp image.bin raw.hex",
         "raw.hex",
         {},
         bin,
         "raw",
         "raw.hex: 1000 bytes in 8 blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell(c.command);
        sim::PtyDoser doser;
        const ChildProcess::Result result = upload(c.file, doser, c.options);
        EXPECT_TRUE(exitedWith(result, 0)) << result.err;
        // Compared inside EXPECT_TRUE, so that a failure prints the sentence below and not a
        // thousand unreadable bytes twice.
        EXPECT_TRUE(doser.uploads() == std::vector<std::string>{withFiller(c.image)})
            << "the Doser received other bytes than the image's";
        EXPECT_NE(result.err.find(c.imageLine), std::string::npos) << result.err;
        const nlohmann::json record = resultRecord(result.out);
        ASSERT_TRUE(record.is_object()) << result.out;
        EXPECT_EQ(record.value("image_format", ""), c.format);
        EXPECT_EQ(record.value("sha256", ""), sha256Of(c.image));
        // The record has two hashes: one of the image as sent, and one of the file as it lies on
        // the disk. They are equal only for a raw image.
        EXPECT_EQ(record.value("file_sha256", ""), sha256Of(fromFile(path(c.file))));
        EXPECT_EQ(record.value("size", 0), static_cast<int>(c.image.size()));
    }
    // --expect-sha256 names the image as sent, not the file.
    sim::PtyDoser doser;
    // fw.hex is still there from the first case. The device takes the upload named by the image's
    // hash and, as the count of 1 at the end shows, nothing from the one named by the file's hash.
    EXPECT_TRUE(exitedWith(upload("fw.hex", doser, {"--expect-sha256", sha256Of(bin)}), 0));
    const ChildProcess::Result fileHash =
        upload("fw.hex", doser, {"--expect-sha256", sha256Of(fromFile(path("fw.hex")))});
    EXPECT_TRUE(exitedWith(fileHash, 4)) << fileHash.err;
    EXPECT_EQ(doser.uploads().size(), 1U);
}

// A record file that cannot be made into the image it was meant to hold is refused before any
// device is touched, naming the line and the reason.
TEST_F(CliImageFiles, MalformedRecordFilesAreRefusedNamingTheLineAndTheReason) {
    write("image.bin", image(3000));
    shell("objcopy -I binary -O ihex image.bin fw.hex && "
          "objcopy -I binary -O srec image.bin fw.s19");
    struct Case {
        const char* name;
        std::string command; // makes bad.* from fw.hex or fw.s19
        std::string file;
        std::vector<std::string> options;
        std::string errorHas;
    };
    // Each command spoils one thing and leaves the rest valid. The record of unknown type has a
    // correct checksum, since 0x0A and 0xF6 add up to 0x100, so only its type can be refused. The
    // image that is too large starts at 0x40000, which is 262144; with the base at 0 the gap
    // counts as well, and 262144 and 3000 bytes give 265144.
    const Case cases[] = {
        {"Intel HEX checksum",
         "sed '3s/..\\r$/00\\r/' fw.hex > bad.hex",
         "bad.hex",
         {},
         "Line 3: the checksum is 0x00, but the record's bytes need 0x"},
        {"S-record checksum",
         "sed '2s/..\\r$/00\\r/' fw.s19 > bad.s19",
         "bad.s19",
         {},
         "Line 2: the checksum is 0x00, but the record's bytes need 0x"},
        {"missing end record",
         "sed '$d' fw.hex > bad.hex",
         "bad.hex",
         {},
         "ends without its end record (:00000001FF)"},
        {"S-record cut short",
         "head -n 20 fw.s19 > bad.s19",
         "bad.s19",
         {},
         "ends without its end record (S7, S8 or S9)"},
        {"non-hex character",
         "sed '5s/^\\(.......\\)./\\1G/' fw.hex > bad.hex",
         "bad.hex",
         {},
         "Line 5: \"G\" in column 8 is no hexadecimal digit"},
        {"overlapping records",
         "{ sed '$d' fw.hex; sed -n '4p;$p' fw.hex; } > bad.hex",
         "bad.hex",
         {},
         "its data overlaps the data of line 4"},
        {"above 0 without --base",
         "objcopy -I binary -O ihex --change-addresses 0x8000 image.bin bad.hex",
         "bad.hex",
         {},
         "The data starts at address 0x8000, not at 0, so where the Doser's image begins is not "
         "known. Give the address where the Doser's image begins with --base ADDRESS"},
        {"data below --base",
         "objcopy -I binary -O srec --change-addresses 0x8000 image.bin bad.s19",
         "bad.s19",
         {"--base", "0x9000"},
         "its data at 0x8000 lies below the base address 0x9000"},
        {"image too large once converted",
         "srec_cat image.bin -binary -offset 0x40000 -o bad.hex -intel",
         "bad.hex",
         {"--base", "0"},
         "has 265144 bytes; the largest image that can be sent has 255999 bytes"},
        {"unknown record type",
         "printf ':0000000AF6\\n:00000001FF\\n' > bad.hex",
         "bad.hex",
         {},
         "Line 1: there is no record of type 0A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell(c.command);
        sim::PtyDoser doser;
        const ChildProcess::Result result = upload(c.file, doser, c.options);
        // The image's own code, and the device has not received a single byte, so the conversion
        // is finished before the port is used.
        EXPECT_TRUE(exitedWith(result, 4)) << result.err;
        EXPECT_NE(result.err.find(c.errorHas), std::string::npos) << result.err;
        EXPECT_EQ(doser.received(), "");
    }
}

// What is plainly no firmware image is refused before any device is touched, saying what it is;
// --raw sends any file's bytes unchanged.
TEST_F(CliImageFiles, FilesThatAreNoImageAreRefusedUnlessSentRaw) {
    const std::string bin = image(1000);
    write("image.bin", bin);
    const std::string notes = "Release notes for the Doser firmware 2.1\n\n"
                              "- calibrates both probes\n- faster start\n";
    write("notes.txt", notes);
    // The beginning of a PDF and then bytes that are no text, so that it has to be recognised by
    // its header.
    write("manual.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Type /Catalog >>\nendobj\n" +
                            bin.substr(0, 200));
    struct Case {
        const char* name;
        std::string command; // makes the file
        std::string file;
        std::vector<std::string> options;
        int exitCode;
        std::string outputHas;
    };
    // The command "true" makes nothing, for cases whose file is there already. The last case uses
    // the fw.hex that the case before it has made, so the two must stay in this order.
    const Case cases[] = {
        {"ELF",
         "objcopy -I binary -O elf32-little image.bin fw.elf",
         "fw.elf",
         {},
         4,
         "It is an ELF program file, not a firmware image: convert it with objcopy -O binary, or "
         "choose the .bin"},
        {"zip", "zip -q fw.zip image.bin", "fw.zip", {}, 4, "It is a zip archive"},
        {"gzip", "gzip -c image.bin > fw.bin.gz", "fw.bin.gz", {}, 4, "compressed with gzip"},
        {"xz", "xz -c image.bin > fw.bin.xz", "fw.bin.xz", {}, 4, "compressed with xz"},
        {"tar", "tar cf fw.tar image.bin", "fw.tar", {}, 4, "It is a tar archive"},
        {"Windows program",
         "objcopy -I binary -O pei-x86-64 image.bin flasher.exe",
         "flasher.exe",
         {},
         4,
         "It is a Windows program"},
        {"PDF", "true", "manual.pdf", {}, 4, "It is a PDF document"},
        {"text",
         "cp notes.txt notes.bin",
         "notes.bin",
         {},
         4,
         "It looks like text, neither Intel HEX nor S-record, not a firmware image: choose the "
         "Doser's firmware (.bin, .hex or .srec) instead. If it is an image all the same, send "
         "it unchanged with --raw; no device was touched."},
        {"--raw sends text", "true", "notes.txt", {"--raw"}, 0, "\"image_format\":\"raw\""},
        {"--raw sends a HEX file as it stands",
         "objcopy -I binary -O ihex image.bin fw.hex",
         "fw.hex",
         {"--raw"},
         0,
         "\"image_format\":\"raw\""},
        {"--raw with --base",
         "true",
         "fw.hex",
         {"--raw", "--base", "0x100"},
         64,
         "takes no --base"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        shell(c.command);
        sim::PtyDoser doser;
        const ChildProcess::Result result = upload(c.file, doser, c.options);
        EXPECT_TRUE(exitedWith(result, c.exitCode)) << result.err;
        EXPECT_NE((result.out + result.err).find(c.outputHas), std::string::npos)
            << result.out << result.err;
        if (c.exitCode == 0) {
            // What --raw sends is the file itself: for the HEX file the device holds the text of
            // its records and not the image they describe.
            EXPECT_TRUE(doser.uploads() ==
                        std::vector<std::string>{withFiller(fromFile(path(c.file)))})
                << "the Doser received other bytes than the file's";
        } else {
            EXPECT_EQ(doser.received(), "");
        }
    }
}

// The station reads its image as upload does, before it watches for any device.
TEST_F(CliImageFiles, StationRefusesWhatUploadRefusesBeforeWatching) {
    write("notes.txt", "Release notes for the Doser firmware 2.1\n");
    // The pattern matches nothing in the folder, so a station that started to watch would wait
    // without end; coming back with 4 shows that the image was judged first.
    const ChildProcess::Result result =
        run({"station", path("notes.txt"), "-p", path("tty*"), "--count", "1"});
    EXPECT_TRUE(exitedWith(result, 4)) << result.err;
    EXPECT_NE(result.err.find("--raw"), std::string::npos) << result.err;
}

// A failure's own words come once, wherever the output goes: on a terminal the device's live
// line ends with the ending, and the message and its advice follow; in a pipe the same lines
// and, for one device, a line with the ending. The summary of several devices repeats no text.
TEST_F(CliUpload, EachFailureIsSaidOnceOnATerminalAndInAPipe) {
    sim::Faults nakBlock2;
    nakBlock2.nakBlock = 2;
    sim::PtyDoser refusing(nakBlock2);
    const std::string missing = folder.path().toStdString() + "/ttyUSB9";
    // Two missing devices must bring the reason twice, once for each, and one device must bring it
    // once, wherever the output goes.
    const struct {
        const char* name;
        std::vector<std::string> devices;
        std::string failure; // the failure's own words, once per device
        std::string ending;
    } rows[] = {
        {"missing device", {missing}, "No such file or directory", "port error"},
        {"two missing devices",
         {missing, missing + "b"},
         "No such file or directory",
         "port error"},
        {"refused block", {refusing.path()}, "2 2 21 CRC ERROR", "not acknowledged"},
    };
    for (const auto& row : rows) {
        for (const bool onTerminal : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (onTerminal ? " on a terminal" : " in a pipe"));
            std::vector<std::string> args = {kCli, "upload", imageFile(image(300))};
            for (const std::string& device : row.devices) {
                args.insert(args.end(), {"-p", device});
            }
            // Present only in the rounds on a terminal, and built in place because an
            // OutputTerminal can be neither copied nor moved. Without it the output is collected
            // from a pipe.
            std::optional<OutputTerminal> terminal;
            if (onTerminal) {
                terminal.emplace(24);
            }
            const ChildProcess::Result result =
                ChildProcess(args, {{"HOME", folder.path().toStdString()}},
                             terminal ? terminal->slave() : -1)
                    .wait();
            const std::string out = terminal ? terminal->textHaving("  " + row.ending) : result.out;
            // Both streams together, as a person at a terminal would see them, so that a
            // repetition in the other stream is counted too.
            const std::string all = out + result.err;

            EXPECT_EQ(count(all, row.failure), row.devices.size()) << all;
            EXPECT_NE(out.find(row.ending), std::string::npos) << out;
            if (onTerminal) {
                EXPECT_NE(out.find("\x1b["), std::string::npos) << "the lines are redrawn";
            }
        }
    }
}

// Nothing answered the reset request: maybe this is not the Doser's port. A warning line says so
// once, the upload goes on to wake the boot loader, and the record keeps it.
TEST_F(CliUpload, AnUnansweredResetRequestIsAWarningAndInTheRecord) {
    sim::Faults faults;
    faults.noFirmware = true; // only the boot loader runs: it ignores the reset request
    sim::PtyDoser doser(faults);

    const ChildProcess::Result result =
        run({"upload", imageFile(image(300)), "-p", doser.path(), "--json"});

    EXPECT_TRUE(exitedWith(result, 0)) << result.err;
    // The whole line is counted, so the warning must come word for word and only once, however
    // long the boot loader takes to answer.
    EXPECT_EQ(count(result.err, "warning: The device did not answer the reset request: check that "
                                "this is the Doser's port. Waiting for its boot loader…\n"),
              1u)
        << result.err;
    const std::vector<Json> results = ofType(jsonLines(result.out), "result");
    ASSERT_EQ(results.size(), 1u) << result.out;
    // The upload succeeded all the same. The field keeps what the warning said for whoever reads
    // the record later.
    EXPECT_EQ(results[0]["reset_answered"], false);
    EXPECT_EQ(doser.uploads().size(), 1u);
}
