/*
 * Works out how far an upload has come and how long it still needs. start() resets the block
 * timing, then update() takes the data byte positions in order and times a block from its first
 * reported byte to that of the next.
 */
#include "firmware/ProgressTracker.h"

#include <algorithm>
#include <cstdio>

namespace firmware {

int percentOf(const ProgressSnapshot& progress) {
    if (progress.totalBytes <= 0) {
        return 100;
    }
    // Multiplied before dividing: 1 of 3 gives 33, where dividing first would give 0.
    return static_cast<int>(progress.bytesSent * 100 / progress.totalBytes);
}

void ProgressTracker::start(std::int64_t totalBytes, std::int64_t blockCount) {
    totalBytes_ = totalBytes;
    blockCount_ = blockCount;
    currentBlock_ = 0;
    blockTime_.reset();
}

ProgressSnapshot ProgressTracker::update(std::int64_t position, std::int64_t blockIndex,
                                         Clock::time_point now) {
    if (blockIndex != currentBlock_) {
        // The first block seen only starts the clock, and a skipped index would span several
        // blocks, so neither yields a time.
        if (currentBlock_ > 0 && blockIndex == currentBlock_ + 1) {
            blockTime_ = now - currentBlockStart_;
        }
        currentBlock_ = blockIndex;
        currentBlockStart_ = now;
    }
    // Positions run on into the filler, so the count is capped at the image's size.
    ProgressSnapshot snapshot{std::min(position + 1, totalBytes_), totalBytes_, std::nullopt};
    if (blockTime_) {
        const Clock::duration restOfThisBlock =
            std::max(Clock::duration::zero(), currentBlockStart_ + *blockTime_ - now);
        const std::int64_t blocksAfterThis = std::max<std::int64_t>(0, blockCount_ - blockIndex);
        // With 2 s a block, 0.5 s into block 3 of 10, this is 1.5 s + 7 * 2 s = 15.5 s.
        snapshot.timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
            restOfThisBlock + *blockTime_ * blocksAfterThis);
    }
    return snapshot;
}

std::string clockText(std::chrono::milliseconds duration) {
    const long long totalSeconds = std::max<long long>(0, duration.count() / 1000);
    const long long hours = totalSeconds / 3600;
    const long long minutes = totalSeconds / 60 % 60;
    const long long seconds = totalSeconds % 60;
    char text[32];
    if (hours > 0) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", hours, minutes, seconds);
    } else {
        std::snprintf(text, sizeof text, "%02lld:%02lld", minutes, seconds);
    }
    return text;
}

} // namespace firmware
