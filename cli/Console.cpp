#include "cli/Console.h"

#include "cli/OutputQueue.h"
#include "system/Console.h"
#include "text/Visible.h"

#include <algorithm>
#include <cstdio>

namespace cli {

namespace {

using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr int kDefaultWidth = 80;
constexpr int kBarCells = 20;

std::string bar(const ProgressSnapshot& progress) {
    // Rounds down: 37% gives 37 * 20 / 100 = 7 filled cells and 13 dashes. The percentage must lie
    // within 0 to 100, or one of the two lengths would turn negative.
    const int filled = percentOf(progress) * kBarCells / 100;
    return "[" + std::string(static_cast<std::size_t>(filled), '#') +
           std::string(static_cast<std::size_t>(kBarCells - filled), '-') + "]";
}

std::string countText(const ProgressSnapshot& progress) {
    return std::to_string(progress.bytesSent) + "/" + std::to_string(progress.totalBytes) +
           " bytes  " + std::to_string(percentOf(progress)) + "%";
}

std::string timeLeftText(const ProgressSnapshot& progress) {
    return progress.timeLeft ? clockText(*progress.timeLeft) : "--:--";
}

} // namespace

int terminalWidth(int fd) {
    const sys::TerminalSize size = sys::terminalSize(fd);
    return size.columns > 0 ? size.columns : kDefaultWidth;
}

// With fewer rows than live lines, every redraw would scroll a full copy of them into the
// terminal's scrollback; plain lines read better there. A terminal that reports no size is
// taken to have room.
OutputMode chooseOutputMode(bool quiet, int fd, std::size_t devices) {
    if (quiet) {
        return OutputMode::Quiet;
    }
    if (!sys::isTerminal(fd)) {
        return OutputMode::Log;
    }
    const sys::TerminalSize size = sys::terminalSize(fd);
    if (size.rows > 0 && static_cast<std::size_t>(size.rows) <= devices) {
        return OutputMode::Log;
    }
    return OutputMode::Terminal;
}

Console::Console(OutputQueue& out, OutputMode mode, int width, std::vector<std::string> devices,
                 OutputQueue* records)
    : out_(out), records_(records), mode_(mode), width_(width) {
    for (std::string& name : devices) {
        lines_.push_back({text::visible(name), {}, {}, 0, {}, {}, start_, false, false});
    }
}

std::string Console::prefix(std::size_t device) const {
    // A single device needs no name in front, but once devices arrive during the run even the
    // first one does.
    return lines_.size() > 1 || arrivals_ ? lines_[device].name + ": " : std::string();
}

void Console::narrate(std::size_t device, const std::string& line) {
    std::lock_guard lock(mutex_);
    putLine(prefix(device) + line);
}

void Console::putLine(const std::string& line) {
    if (mode_ == OutputMode::Quiet) {
        return;
    }
    putWithLiveLines(eraseLiveLines() + line + "\n");
}

void Console::putWithLiveLines(std::string text) {
    if (mode_ == OutputMode::Terminal && !liveLinesEnded_) {
        text += liveLines(drawnLines_);
        liveLinesDrawn_ = true;
        lastRedraw_ = Clock::now();
    }
    out_.put(text);
}

void Console::say(const std::string& line) {
    std::lock_guard lock(mutex_);
    putLine(line);
}

void Console::emitRecord(const std::string& line) {
    // Works without the mutex, since it uses none of the state kept for the screen.
    if (records_ != nullptr) {
        records_->put(line);
    }
}

void Console::showActivity(std::size_t device, const std::string& text) {
    std::lock_guard lock(mutex_);
    lines_[device].activity = text;
    redraw(false);
}

void Console::showProgress(std::size_t device, const ProgressSnapshot& progress) {
    std::lock_guard lock(mutex_);
    lines_[device].progress = progress;
    // Needs the progress stored just above, which it reads without checking that it is there.
    logTenths(device);
    redraw(false);
}

// Without arrivals, a log or quiet run prints nothing here; the outcome is just kept with the
// device.
void Console::finish(std::size_t device, const std::string& outcome) {
    std::lock_guard lock(mutex_);
    DeviceLine& line = lines_[device];
    // Frozen now, so later redraws stop counting time for this device.
    line.elapsedAtFinish = Clock::now() - line.started;
    line.outcome = outcome;
    if (arrivals_) {
        // Takes the device out of the live block; the lasting line written below stands in for it.
        line.retired = true;
        const std::string text = line.name + ": " + outcome + " (" +
                                 clockText(duration_cast<milliseconds>(line.elapsedAtFinish)) +
                                 ")\n";
        if (mode_ == OutputMode::Quiet) {
            out_.put(text); // the outcome is what a quiet run prints
        } else {
            putWithLiveLines(eraseLiveLines() + text);
        }
    } else if (mode_ == OutputMode::Terminal) {
        putWithLiveLines(eraseLiveLines()); // the outcome stays on the screen
    }
}

void Console::followArrivals() {
    std::lock_guard lock(mutex_);
    arrivals_ = true;
}

std::size_t Console::addDevice(const std::string& name) {
    std::lock_guard lock(mutex_);
    const auto freePlace = std::find_if(lines_.begin(), lines_.end(),
                                        [](const DeviceLine& line) { return line.free; });
    const std::size_t device = static_cast<std::size_t>(freePlace - lines_.begin());
    DeviceLine arrived{text::visible(name), {}, {}, 0, {}, {}, Clock::now(), false, false};
    if (freePlace == lines_.end()) {
        lines_.push_back(std::move(arrived));
    } else {
        *freePlace = std::move(arrived);
    }
    redraw(true);
    return device;
}

void Console::letGo(std::size_t device) {
    std::lock_guard lock(mutex_);
    DeviceLine& line = lines_[device];
    if (line.retired) {
        line = DeviceLine{};
        line.retired = true;
        line.free = true;
    }
}

void Console::endLiveLines() {
    std::lock_guard lock(mutex_);
    if (mode_ == OutputMode::Terminal && !liveLinesEnded_) {
        out_.put(eraseLiveLines());
    }
    liveLinesEnded_ = true;
    liveLinesDrawn_ = false;
}

void Console::showTally(const std::string& tally) {
    std::lock_guard lock(mutex_);
    if (tally == tally_) {
        return; // a look that changed nothing says nothing
    }
    tally_ = tally;
    if (mode_ == OutputMode::Log) {
        out_.put(tally + "\n");
    }
    redraw(true);
}

void Console::logTenths(std::size_t device) {
    DeviceLine& line = lines_[device];
    if (mode_ != OutputMode::Log) {
        return;
    }
    // Logs when a new tenth is reached: with 2 logged last, 34% gives 3 and is written, then 39%
    // gives 3 again and is skipped. A jump over several tenths gives one line.
    const int tenth = percentOf(*line.progress) / 10;
    if (tenth <= line.lastLoggedTenth) {
        return;
    }
    line.lastLoggedTenth = tenth;
    const auto elapsed = duration_cast<milliseconds>(Clock::now() - line.started);
    out_.offer(prefix(device) + countText(*line.progress) + ", " + clockText(elapsed) +
               " elapsed, " + timeLeftText(*line.progress) + " left\n");
}

std::string Console::liveLine(const DeviceLine& line) const {
    const Clock::duration elapsed =
        line.outcome ? line.elapsedAtFinish : Clock::now() - line.started;
    const std::string elapsedText = clockText(duration_cast<milliseconds>(elapsed));
    const auto withBar = [&](bool showBar) {
        std::string text = line.name + "  ";
        if (line.progress) {
            text += (showBar ? bar(*line.progress) + "  " : std::string()) +
                    countText(*line.progress) + "  " + elapsedText;
        } else {
            text += line.activity + "  " + elapsedText;
        }
        if (line.outcome) {
            text += "  " + *line.outcome;
        } else if (line.progress) {
            text += "  left " + timeLeftText(*line.progress);
        }
        return text;
    };
    std::string text = withBar(true);
    // The ending is the line's last word and the one place it is said: the bar makes room.
    if (line.outcome && static_cast<int>(text.size()) >= width_) {
        text = withBar(false);
    }
    // A line wider than the terminal would wrap, and the cursor-up count would be wrong.
    if (static_cast<int>(text.size()) >= width_) {
        text.resize(static_cast<std::size_t>(std::max(width_ - 1, 0)));
    }
    return text;
}

void Console::redraw(bool force) {
    if (mode_ != OutputMode::Terminal || liveLinesEnded_) {
        return;
    }
    const Clock::time_point now = Clock::now();
    if (!force && now - lastRedraw_ < kRedrawInterval) {
        return;
    }
    lastRedraw_ = now;
    // Erasing and drawing go as one piece: left out whole, the lines drawn before stay.
    std::size_t lineCount = 0;
    const std::string lines = liveLines(lineCount);
    if (out_.offer(eraseLiveLines() + lines)) {
        liveLinesDrawn_ = true;
        drawnLines_ = lineCount;
    }
}

std::string Console::eraseLiveLines() const {
    // With no lines drawn there is nothing to move over, and terminals commonly take a count of 0
    // as 1, which would erase a lasting line.
    if (mode_ != OutputMode::Terminal || !liveLinesDrawn_ || drawnLines_ == 0) {
        return {};
    }
    // Up to the first live line, and clear everything below it.
    return "\x1b[" + std::to_string(drawnLines_) + "A\r\x1b[J";
}

std::string Console::liveLines(std::size_t& lineCount) const {
    std::string text;
    lineCount = 0;
    if (arrivals_) {
        std::string tally = tally_;
        if (static_cast<int>(tally.size()) >= width_) {
            tally.resize(static_cast<std::size_t>(std::max(width_ - 1, 0)));
        }
        // Takes up a row even while the tally is empty, so it is counted either way.
        text += tally + "\n";
        ++lineCount;
    }
    for (const DeviceLine& line : lines_) {
        if (!line.retired) {
            text += liveLine(line) + "\n";
            ++lineCount;
        }
    }
    return text;
}

} // namespace cli
