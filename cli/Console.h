#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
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

/// A device's progress once its blocks are being sent.
struct ProgressSnapshot {
    std::int64_t bytesSent;
    std::int64_t totalBytes;
    /// Until the last block is acknowledged; unknown until a whole block has been timed.
    std::optional<std::chrono::milliseconds> timeLeft;
};

/// The program's standard output, shared by the threads of every device. On a terminal the
/// bottom lines belong to the devices and are redrawn in place; stage lines scroll above them.
class Console {
public:
    Console(std::FILE* out, OutputMode mode, std::vector<std::string> devices);

    /// A line about the whole run, such as the image's identity.
    void say(const std::string& line);
    /// A stage of a device's upload, as a line of its own; prefixed by the device when the run
    /// has several.
    void narrate(std::size_t device, const std::string& line);
    /// A JSON record (one line, LF included) for standard output, which carries nothing else in
    /// the JSON mode: the human lines then go to standard error.
    void emitRecord(const std::string& line);
    /// What a device is doing before its blocks are counted, such as the wake bytes sent so far;
    /// shown on a terminal only.
    void showActivity(std::size_t device, const std::string& text);
    void showProgress(std::size_t device, const ProgressSnapshot& progress);
    /// Draws a device's line once more, with its outcome, and stops its clock.
    void finish(std::size_t device, const std::string& outcome);

private:
    using Clock = std::chrono::steady_clock;

    struct DeviceLine {
        std::string name;
        std::string activity;
        std::optional<ProgressSnapshot> progress;
        int lastLoggedTenth = 0;
        std::optional<std::string> outcome;
        Clock::duration elapsedAtFinish{};
    };

    std::string prefix(std::size_t device) const;
    std::string liveLine(const DeviceLine& line) const;
    void logTenths(std::size_t device);
    /// Redraws the device lines when the last redraw is old enough, or always when forced.
    void redraw(bool force);
    void eraseLiveLines();
    void drawLiveLines();

    std::mutex mutex_;
    std::FILE* out_;
    OutputMode mode_;
    std::vector<DeviceLine> lines_;
    Clock::time_point start_ = Clock::now();
    Clock::time_point lastRedraw_{};
    bool liveLinesDrawn_ = false;
    int width_;
};

/// "mm:ss", or "h:mm:ss" from an hour on; whole seconds, rounded down.
std::string clockText(std::chrono::milliseconds duration);

} // namespace cli
