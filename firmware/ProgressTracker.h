#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace firmware {

/// An upload's progress once its blocks are being sent.
struct ProgressSnapshot {
    std::int64_t bytesSent;
    std::int64_t totalBytes;
    /// Until the last block is acknowledged; unknown until a whole block has been timed.
    std::optional<std::chrono::milliseconds> timeLeft;
};

/// bytesSent of totalBytes in whole per cent, rounded down; 100 for an empty total.
int percentOf(const ProgressSnapshot& progress);

/// Turns the position of each data byte the upload reports into bytes sent of the image and
/// the time left. The time left is exact rather than guessed: every block costs the same
/// prescribed waits, so it is the blocks still to go times the measured time of one block.
class ProgressTracker {
public:
    using Clock = std::chrono::steady_clock;

    /// totalBytes: the image's size; blockCount: the blocks sent, the filler's included.
    void start(std::int64_t totalBytes, std::int64_t blockCount);
    /// position: the index of the data byte just written, filler included; blockIndex: its
    /// block, counted from 1.
    ProgressSnapshot update(std::int64_t position, std::int64_t blockIndex, Clock::time_point now);

private:
    std::int64_t totalBytes_ = 0;
    std::int64_t blockCount_ = 0;
    std::int64_t currentBlock_ = 0;
    Clock::time_point currentBlockStart_{};
    std::optional<Clock::duration> blockTime_;
};

/// "mm:ss", or "h:mm:ss" from an hour on; whole seconds, rounded down.
std::string clockText(std::chrono::milliseconds duration);

} // namespace firmware
