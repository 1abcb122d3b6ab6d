#include "cli/ConsoleDisplays.h"

#include "firmware/FirmwareUpload.h"

#include <algorithm>
#include <string_view>

namespace cli {

namespace {

constexpr std::int64_t kBlockBytes = 128;

/// The memo's advice after a refused block, as it stands on its own line (its leading CR starts
/// that line).
bool isRescueAdvice(std::string_view line) {
    return line == std::string_view(firmware::kFailureAdvice).substr(1);
}

} // namespace

void NarratingMemo::addLine(const std::string& line) {
    PlainMemo::addLine(line);
    showLastLine();
    for (const std::string& part : firmware::splitMemoLines(line)) {
        if (!part.empty() && !isRescueAdvice(part)) {
            console_.narrate(device_, part);
        }
    }
}

void NarratingMemo::append(const std::string& text) {
    PlainMemo::append(text);
    showLastLine();
    if (text != ".") {
        console_.narrate(device_, text);
    }
}

void NarratingMemo::showLastLine() {
    if (!lines().empty()) {
        console_.showActivity(device_, lines().back());
    }
}

void ProgressTracker::setTotalBytes(std::int64_t bytes) {
    totalBytes_ = bytes;
    blockCount_ = bytes / kBlockBytes + 1; // the filler always adds to the last block or makes one
}

ProgressSnapshot ProgressTracker::update(std::int64_t position, Clock::time_point now) {
    const std::int64_t block = position / kBlockBytes;
    if (block != currentBlock_) {
        if (currentBlock_ >= 0 && block == currentBlock_ + 1) {
            blockTime_ = now - currentBlockStart_;
        }
        currentBlock_ = block;
        currentBlockStart_ = now;
    }
    ProgressSnapshot snapshot{std::min(position + 1, totalBytes_), totalBytes_, std::nullopt};
    if (blockTime_) {
        const Clock::duration restOfThisBlock =
            std::max(Clock::duration::zero(), currentBlockStart_ + *blockTime_ - now);
        const std::int64_t blocksAfterThis = std::max<std::int64_t>(0, blockCount_ - block - 1);
        snapshot.timeLeft = std::chrono::duration_cast<std::chrono::milliseconds>(
            restOfThisBlock + *blockTime_ * blocksAfterThis);
    }
    return snapshot;
}

void ConsoleProgress::setMaximum(int value) {
    tracker_.setTotalBytes(value);
    counting_ = true;
    lastPosition_ = -1;
}

void ConsoleProgress::setValue(int value) {
    // The upload sets the bar back to 0 once it is done; here it keeps standing full.
    if (!counting_ || value <= lastPosition_) {
        return;
    }
    lastPosition_ = value;
    console_.showProgress(device_, tracker_.update(value, ProgressTracker::Clock::now()));
}

} // namespace cli
