// How the command line chooses to report, from --quiet and from where its output goes.
#include "cli/Console.h"
#include "cli/OutputQueue.h"

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <ostream>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using cli::OutputMode;

namespace cli {

// Failure reports name the mode.
void PrintTo(OutputMode mode, std::ostream* out) {
    *out << (mode == OutputMode::Terminal ? "Terminal" : mode == OutputMode::Log ? "Log" : "Quiet");
}

} // namespace cli

namespace {

enum class Output { Terminal, Pipe, NullDevice };

/// Where a row's output goes, open while it lives: a pseudo-terminal of so many rows (0: one
/// that reports no size), a pipe, or the null device.
class OpenOutput {
public:
    OpenOutput(Output kind, unsigned short rows) {
        if (kind == Output::Terminal) {
            winsize size{rows, static_cast<unsigned short>(rows > 0 ? 80 : 0), 0, 0};
            EXPECT_EQ(::openpty(&other_, &fd_, nullptr, nullptr, &size), 0);
        } else if (kind == Output::Pipe) {
            int ends[2] = {-1, -1};
            EXPECT_EQ(::pipe(ends), 0);
            other_ = ends[0];
            fd_ = ends[1];
        } else {
            fd_ = ::open("/dev/null", O_WRONLY);
        }
    }
    ~OpenOutput() {
        for (const int fd : {fd_, other_}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    OpenOutput(const OpenOutput&) = delete;
    OpenOutput& operator=(const OpenOutput&) = delete;

    int fd() const { return fd_; }

private:
    int fd_ = -1;
    int other_ = -1; // the pseudo-terminal's master, or the pipe's reading end
};

} // namespace

// The live lines take a row per device, and the cursor rests on the row below them; a terminal
// without that room would scroll a copy of them into its scrollback at every redraw.
TEST(OutputMode, QuietWhenAskedLiveLinesOnlyOnATerminalWithRoomForThem) {
    struct Row {
        const char* name;
        bool quiet;
        Output output;
        unsigned short rows;
        std::size_t devices;
        OutputMode mode;
    };
    const Row rows[] = {
        {"quiet on a terminal", true, Output::Terminal, 24, 1, OutputMode::Quiet},
        {"quiet into a pipe", true, Output::Pipe, 0, 1, OutputMode::Quiet},
        {"one device on a terminal", false, Output::Terminal, 24, 1, OutputMode::Terminal},
        {"no device yet on a terminal", false, Output::Terminal, 24, 0, OutputMode::Terminal},
        {"a row more than devices", false, Output::Terminal, 5, 4, OutputMode::Terminal},
        {"as many rows as devices", false, Output::Terminal, 4, 4, OutputMode::Log},
        {"fewer rows than devices", false, Output::Terminal, 4, 8, OutputMode::Log},
        {"a one-row terminal", false, Output::Terminal, 1, 1, OutputMode::Log},
        {"a terminal that reports no size", false, Output::Terminal, 0, 8, OutputMode::Terminal},
        {"a pipe", false, Output::Pipe, 0, 1, OutputMode::Log},
        {"the null device, a device but no terminal", false, Output::NullDevice, 0, 1,
         OutputMode::Log},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const OpenOutput output(row.output, row.rows);
        ASSERT_GE(output.fd(), 0);
        EXPECT_EQ(cli::chooseOutputMode(row.quiet, output.fd(), row.devices), row.mode);
    }
}

// A run that follows arrivals (the station) keeps a line for each device in hand, not for each
// device it ever had: a device let go gives its place to the next one, however long it runs.
TEST(Console, DevicesLetGoGiveTheirPlaceToThoseThatCome) {
    for (const OutputMode mode : {OutputMode::Terminal, OutputMode::Log}) {
        for (const std::size_t atOnce : {std::size_t{1}, std::size_t{3}}) {
            SCOPED_TRACE(atOnce);
            const OpenOutput output(Output::NullDevice, 0);
            cli::OutputQueue out(output.fd(), 1 << 16);
            cli::Console console(out, mode, 80, {});
            console.followArrivals();
            std::size_t highestPlace = 0;
            for (int round = 0; round < 200; ++round) {
                std::vector<std::size_t> inHand;
                for (std::size_t i = 0; i < atOnce; ++i) {
                    inHand.push_back(console.addDevice("/dev/ttyUSB" + std::to_string(i)));
                    highestPlace = std::max(highestPlace, inHand.back());
                }
                for (const std::size_t device : inHand) {
                    console.finish(device, "updated");
                    console.letGo(device);
                }
            }
            EXPECT_LT(highestPlace, atOnce);
        }
    }
}
