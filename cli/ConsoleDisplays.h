#pragma once

#include "cli/Console.h"
#include "firmware/Displays.h"
#include "firmware/PlainMemo.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace cli {

/// One device's status memo, told on the console: every line the upload adds is a stage line,
/// and text appended to a line other than its dots ("OK") is one too. The dots and the block
/// count only feed the device's live line. The failure advice, which names a check box, is left
/// to the caller, who words it for the command line.
class NarratingMemo : public firmware::PlainMemo {
public:
    NarratingMemo(Console& console, std::size_t device) : console_(console), device_(device) {}

    void addLine(const std::string& line) override;
    void append(const std::string& text) override;

private:
    void showLastLine();

    Console& console_;
    std::size_t device_;
};

/// Turns the position of each data byte the upload reports into bytes sent of the image and
/// the time left. The time left is exact rather than guessed: every block costs the same
/// prescribed waits, so it is the blocks still to go times the measured time of one block.
class ProgressTracker {
public:
    using Clock = std::chrono::steady_clock;

    void setTotalBytes(std::int64_t bytes);
    /// position: the index of the data byte just written, filler included.
    ProgressSnapshot update(std::int64_t position, Clock::time_point now);

private:
    std::int64_t totalBytes_ = 0;
    std::int64_t blockCount_ = 0;
    std::int64_t currentBlock_ = -1;
    Clock::time_point currentBlockStart_{};
    std::optional<Clock::duration> blockTime_;
};

/// One device's progress bar, drawn on the console.
class ConsoleProgress : public firmware::ProgressDisplay {
public:
    ConsoleProgress(Console& console, std::size_t device) : console_(console), device_(device) {}

    void setMinimum(int /*value*/) override {}
    void setMaximum(int value) override;
    void setValue(int value) override;

private:
    Console& console_;
    std::size_t device_;
    ProgressTracker tracker_;
    bool counting_ = false;
    int lastPosition_ = -1;
};

} // namespace cli
