/*
 * Feeds a progress tracker made-up instants instead of the running clock, so that exact times can
 * be expected. A tracker is started with the image's byte and block counts and then told the
 * position, block number and instant of bytes as they go out; follow() plays such a sequence and
 * returns the last snapshot. Positions count from 0 and include the filler of the last block,
 * while block numbers count from 1. The percentage and the clock text are computed from plain
 * values, without a tracker.
 */
#include "firmware/ProgressTracker.h"

#include <chrono>
#include <cstdint>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using firmware::ProgressSnapshot;
using firmware::ProgressTracker;

namespace {

using Clock = ProgressTracker::Clock;
using Milliseconds = std::chrono::milliseconds;

constexpr std::int64_t kBlockBytes = 128;
const Clock::time_point kStart{1h}; // any instant will do

/// Reports the first byte of block 1 at kStart, the first byte of each later block at its
/// start, then the byte at position at `at`; returns the snapshot of that last report.
ProgressSnapshot follow(ProgressTracker& tracker, const std::vector<Milliseconds>& laterBlocks,
                        std::int64_t position, Milliseconds at) {
    tracker.update(0, 1, kStart);
    std::int64_t block = 1;
    for (const Milliseconds blockStart : laterBlocks) {
        // block is the number of blocks already out, so it gives the next block's first position,
        // and block + 1 is that block's number: after one block, position 128 in block 2.
        tracker.update(block * kBlockBytes, block + 1, kStart + blockStart);
        ++block;
    }
    // Position 192 lies in block 192 / 128 + 1 = 2. A position that begins the last of laterBlocks
    // is reported twice, at the same instant in these rows.
    return tracker.update(position, position / kBlockBytes + 1, kStart + at);
}

} // namespace

// A 300-byte image goes out in three blocks, the last one ending in 84 bytes of filler.
TEST(ProgressTracker, CountsTheImagesBytesAndTimesWhatIsLeftByTheLastWholeBlock) {
    struct Row {
        const char* name;
        std::int64_t totalBytes;
        std::int64_t blockCount;
        std::vector<Milliseconds> laterBlocks; // when each block after the first began
        std::int64_t position;
        Milliseconds at;
        std::int64_t bytesSent;
        std::optional<Milliseconds> timeLeft;
    };
    // The time left is the last whole block's time for each block not yet begun, plus the rest of
    // the current one. Halfway through the second of three blocks that is 500 + 1000 = 1500 ms. In
    // the slow row the current block has already run 1500 ms, so its rest is 0 and 1000 ms remain.
    // In the 500-byte row the second block took 400 ms, and 100 ms into the third 300 + 400 = 700
    // ms remain.
    const Row rows[] = {
        {"first byte", 300, 3, {}, 0, 0ms, 1, std::nullopt},
        {"first block's last byte: none timed yet", 300, 3, {}, 127, 990ms, 128, std::nullopt},
        {"second block: the first is timed", 300, 3, {1000ms}, 128, 1000ms, 129, 2000ms},
        {"halfway through the second block", 300, 3, {1000ms}, 192, 1500ms, 193, 1500ms},
        {"last block: only its own rest", 300, 3, {1000ms, 2000ms}, 299, 2400ms, 300, 600ms},
        {"filler counts as the image's end", 300, 3, {1000ms, 2000ms}, 383, 2990ms, 300, 10ms},
        {"a slow block's rest is never below 0", 300, 3, {1000ms}, 255, 2500ms, 256, 1000ms},
        {"each new block is timed again", 500, 4, {1000ms, 1400ms}, 300, 1500ms, 301, 700ms},
        {"a single block is never timed", 11, 1, {}, 127, 500ms, 11, std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ProgressTracker tracker;
        tracker.start(row.totalBytes, row.blockCount);
        const ProgressSnapshot snapshot = follow(tracker, row.laterBlocks, row.position, row.at);
        // One more byte than the position has gone out, but never more than the image holds:
        // position 383 means 384 bytes sent, reported as 300.
        EXPECT_EQ(snapshot.bytesSent, row.bytesSent);
        EXPECT_EQ(snapshot.totalBytes, row.totalBytes);
        EXPECT_EQ(snapshot.timeLeft, row.timeLeft);
    }
}

// The window keeps one tracker for all its uploads.
TEST(ProgressTracker, ANewUploadKnowsNoTimeUntilItsOwnFirstBlockIsTimed) {
    ProgressTracker tracker;
    tracker.start(300, 3);
    // The first upload must have timed a block, or there would be nothing for the second start()
    // to forget.
    ASSERT_TRUE(follow(tracker, {1000ms}, 128, 1000ms).timeLeft);

    tracker.start(1000, 8);
    tracker.update(0, 1, kStart + 5000ms);
    const ProgressSnapshot untimed = tracker.update(100, 1, kStart + 5500ms);
    EXPECT_EQ(untimed.bytesSent, 101);
    EXPECT_EQ(untimed.timeLeft, std::nullopt);
    // Block 1 ran from 5000 to 7000 ms, and seven of the eight blocks are left, the second having
    // only just begun.
    EXPECT_EQ(tracker.update(128, 2, kStart + 7000ms).timeLeft, 2000ms * 7);
}

TEST(ProgressTracker, PerCentIsRoundedDownAndAnEmptyImageIsDone) {
    struct Row {
        std::int64_t bytesSent;
        std::int64_t totalBytes;
        int percent;
    };
    // 255,999 of 256,000 is above 99.9 per cent and still shows 99, so 100 appears only when all
    // is sent. A total of 0 gives 100 instead of a division by zero.
    for (const Row& row : {Row{0, 300, 0}, Row{2, 300, 0}, Row{3, 300, 1}, Row{299, 300, 99},
                           Row{300, 300, 100}, Row{255'999, 256'000, 99}, Row{0, 0, 100}}) {
        EXPECT_EQ(firmware::percentOf({row.bytesSent, row.totalBytes, std::nullopt}), row.percent)
            << row.bytesSent << " of " << row.totalBytes;
    }
}

TEST(ProgressTracker, ClockTextShowsWholeSecondsAndHoursOnlyFromAnHourOn) {
    struct Row {
        Milliseconds duration;
        std::string text;
    };
    // Minutes and seconds have two digits, hours as many as they need: 36,061,000 ms is 10 hours
    // and 61 seconds, shown as 10:01:01. A negative duration shows as zero.
    for (const Row& row :
         {Row{0ms, "00:00"}, Row{999ms, "00:00"}, Row{59'999ms, "00:59"}, Row{60'000ms, "01:00"},
          Row{3'599'999ms, "59:59"}, Row{3'600'000ms, "1:00:00"}, Row{36'061'000ms, "10:01:01"},
          Row{-5'000ms, "00:00"}}) {
        EXPECT_EQ(firmware::clockText(row.duration), row.text) << row.duration.count() << " ms";
    }
}
