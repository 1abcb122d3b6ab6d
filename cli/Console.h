#pragma once

#include "firmware/ProgressTracker.h"

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace cli {

/// How the program reports while it works.
enum class OutputMode {
    Terminal, ///< stages as lines, and one line per device redrawn in place
    Log,      ///< stages as plain lines, and a line every 10 % per device; no carriage returns
    Quiet,    ///< nothing but the outcome
};

using firmware::percentOf;
using firmware::ProgressSnapshot;

class OutputQueue;

/// The live lines are redrawn at most this often.
inline constexpr std::chrono::milliseconds kRedrawInterval{100};

/// Quiet when asked; on a terminal with room for a live line per device, Terminal; else Log.
OutputMode chooseOutputMode(bool quiet, int fd, std::size_t devices);

/// The program's standard output, shared by the threads of every device. On a terminal the
/// bottom lines belong to the devices and are redrawn in place; stage lines scroll above them.
/// Everything goes through out, so no device's thread ever waits for the reader; redraws and
/// the 10 % lines are left out while the reader lags, stages and outcomes never.
class Console {
public:
    /// width: the terminal's columns, for the live lines.
    /// records: where JSON records go (standard output in the JSON mode), or null for none.
    Console(OutputQueue& out, OutputMode mode, int width, std::vector<std::string> devices,
            OutputQueue* records = nullptr);

    /// A line about the whole run, such as the image's identity.
    void say(const std::string& line);
    /// A stage of a device's upload, as a line of its own; prefixed by the device when the run
    /// has several.
    void narrate(std::size_t device, const std::string& line);
    /// A JSON record (one line, LF included) for the records' output, never left out.
    void emitRecord(const std::string& line);
    /// What a device is doing before its blocks are counted, such as the wake bytes sent so far;
    /// shown on a terminal only.
    void showActivity(std::size_t device, const std::string& text);
    void showProgress(std::size_t device, const ProgressSnapshot& progress);
    /// Whether progress is shown at all: not when quiet.
    bool showsProgress() const { return mode_ != OutputMode::Quiet; }
    /// Draws a device's line once more, with its outcome, and stops its clock. Once arrivals are
    /// followed, the line leaves the live lines instead, as a line of its own with the outcome.
    void finish(std::size_t device, const std::string& outcome);

    /// For a run whose devices come as they are plugged in: from now on every line names its
    /// device, and a finished device's live line makes room for those that come.
    void followArrivals();
    /// A device that has come, with a live line of its own from now on; its index for the calls
    /// above. It takes the place of a device let go, so that a long run keeps only the lines of
    /// the devices in hand.
    std::size_t addDevice(const std::string& name);
    /// A finished device that nothing more is said of: its place goes to the next that comes.
    void letGo(std::size_t device);
    /// Clears the live lines for good, before the last words of a run, which then stay below
    /// everything it printed.
    void endLiveLines();
    /// How the run stands, such as what is done and what runs: on a terminal the first of the
    /// live lines, elsewhere a line of its own.
    void showTally(const std::string& tally);

private:
    using Clock = std::chrono::steady_clock;

    struct DeviceLine {
        std::string name;
        std::string activity;
        std::optional<ProgressSnapshot> progress;
        int lastLoggedTenth = 0;
        std::optional<std::string> outcome;
        Clock::duration elapsedAtFinish{};
        Clock::time_point started{};
        /// Finished while arrivals are followed: no longer among the live lines.
        bool retired = false;
        /// Retired and let go: its place is free for the next device that comes.
        bool free = false;
    };

    std::string prefix(std::size_t device) const;
    std::string liveLine(const DeviceLine& line) const;
    void logTenths(std::size_t device);
    /// Redraws the device lines when the last redraw is old enough, or always when forced.
    void redraw(bool force);
    /// Moves the cursor back over the live lines and clears them, when they are drawn.
    std::string eraseLiveLines() const;
    /// The live lines, and in lineCount how many they are.
    std::string liveLines(std::size_t& lineCount) const;
    /// Puts text and the live lines below it, which are then the ones drawn.
    void putWithLiveLines(std::string text);

    std::mutex mutex_;
    /// A line of its own above the live lines.
    void putLine(const std::string& line);

    OutputQueue& out_;
    OutputQueue* records_;
    OutputMode mode_;
    std::vector<DeviceLine> lines_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastRedraw_{};
    bool liveLinesDrawn_ = false;
    std::size_t drawnLines_ = 0;
    bool arrivals_ = false;
    bool liveLinesEnded_ = false;
    std::string tally_;
    int width_;
};

/// The columns of the terminal on fd; 80 when it has none.
int terminalWidth(int fd);

using firmware::clockText;

} // namespace cli
