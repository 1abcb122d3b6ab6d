// How every front end follows an upload: the progress worth a redraw, the silent boot loader's
// advice on the waits' clock, and the verdict on how the upload ended.
#include "firmware/UploadPolicy.h"

#include "ScriptedDevice.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

using firmware::DeviceLeft;
using firmware::Ending;
using firmware::NextStep;
using firmware::ProgressPace;
using firmware::SilenceWatch;
using firmware::UploadEnd;
namespace events = firmware::events;

// A redraw for a new byte once an interval, and in each-percent steps also at once for a new
// whole percent; a byte at or behind one counted already is never worth one.
TEST(ProgressPace, ShowsANewByteOnceAnIntervalOrAtEachNewPercent) {
    struct Byte {
        std::int32_t position;
        int atMs;
        bool shownByInterval;
        bool shownByPercent;
    };
    const Byte bytes[] = {
        {0, 0, true, true},      // the first byte of the transfer
        {0, 200, false, false},  // told again
        {5, 50, false, false},   // 0 % still, within the interval
        {10, 60, false, true},   // 1 %
        {20, 120, true, true},   // the interval is over; 2 %
        {21, 130, false, false}, // 2 % still
        {3, 500, false, false},  // behind the count
        {22, 230, true, true},   // the interval is over again
        {999, 231, false, true}, // 100 %
    };
    const ProgressPace::Clock::time_point start{};
    for (const ProgressPace::Steps steps :
         {ProgressPace::Steps::IntervalOnly, ProgressPace::Steps::EachPercent}) {
        const bool byPercent = steps == ProgressPace::Steps::EachPercent;
        SCOPED_TRACE(byPercent ? "each percent" : "interval only");
        ProgressPace pace(steps);
        for (int transfer = 0; transfer < 2; ++transfer) { // the second one starts over
            pace.start(events::TransferStarted{1000, 8});
            EXPECT_FALSE(pace.latest());
            for (const Byte& byte : bytes) {
                SCOPED_TRACE(byte.position);
                const std::optional<firmware::ProgressSnapshot> shown =
                    pace.paced({byte.position, byte.position / 128 + 1},
                               start + std::chrono::milliseconds(byte.atMs));
                EXPECT_EQ(shown.has_value(),
                          byPercent ? byte.shownByPercent : byte.shownByInterval);
                if (shown) {
                    EXPECT_EQ(shown->bytesSent, byte.position + 1);
                }
            }
            ASSERT_TRUE(pace.latest());
            EXPECT_EQ(pace.latest()->bytesSent, 1000);
        }
    }
}

namespace {

/// The wake phase on a virtual clock: one wake byte each periodMs after the announcement, up to
/// the answer (0: none) or the last. Returns the advice and the time after the announcement at
/// which it came.
struct Advised {
    std::optional<NextStep> check;
    std::int64_t atMs = -1;
    int times = 0;
};

Advised wakePhase(bool rescue, std::optional<bool> resetAnswered, std::uint32_t periodMs,
                  int answeredWakeByte = 0) {
    ScriptedDevice clock;
    SilenceWatch watch(clock, rescue);
    Advised advised;
    const auto tell = [&](const firmware::UploadEvent& event) {
        if (const std::optional<NextStep> check = watch.onEvent(event)) {
            advised.check = check;
            ++advised.times;
        }
    };
    if (resetAnswered) {
        tell(events::ResetChecked{5, *resetAnswered, true});
    }
    clock.Delay(1234); // the clock counts from the announcement, not from its own start
    tell(events::Announced{"doser.bin"});
    const std::int64_t announcedAt = clock.nowMs();
    for (int count = 1; count <= 600; ++count) {
        clock.Delay(periodMs);
        const bool answered = count == answeredWakeByte;
        tell(events::WakeByteSent{count, events::ReceivedBytes::of(answered ? "\x15" : "")});
        if (advised.times > 0 && advised.atMs < 0) {
            advised.atMs = clock.nowMs() - announcedAt;
        }
        if (answered) {
            break; // an answer ends the wake phase
        }
    }
    return advised;
}

} // namespace

// The advice is due 30 s into the wake phase on the waits' clock, however many wake bytes went
// out by then, and comes once; it names the port first when the reset went unanswered too.
TEST(SilenceWatch, AdvisesOnceAtTheFirstSilentWakeByteThirtySecondsIn) {
    struct Row {
        const char* name;
        bool rescue;
        std::optional<bool> resetAnswered;
        std::uint32_t periodMs;
        int answeredWakeByte;
        std::optional<NextStep> check;
        std::int64_t atMs;
    };
    const Row rows[] = {
        {"rescue mode", true, std::nullopt, 100, 0, NextStep::PressResetSwitch, 30'000},
        {"reset answered", false, true, 100, 0, NextStep::CheckConnection, 30'000},
        {"reset unanswered", false, false, 100, 0, NextStep::CheckPortFirst, 30'000},
        {"slow wake bytes", false, true, 700, 0, NextStep::CheckConnection, 30'100},
        {"answered before", false, true, 100, 299, std::nullopt, -1},
        {"answered at 30 s", false, true, 100, 300, std::nullopt, -1},
    };
    static_assert(SilenceWatch::kSilentWakeMs == 30'000);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Advised advised =
            wakePhase(row.rescue, row.resetAnswered, row.periodMs, row.answeredWakeByte);
        EXPECT_EQ(advised.check, row.check);
        EXPECT_EQ(advised.atMs, row.atMs);
        EXPECT_EQ(advised.times, row.check ? 1 : 0);
    }
}

// Both front ends put the one verdict into words: what happened, what the Doser holds, and
// what to do next.
TEST(UploadVerdict, SaysWhatHappenedWhatTheDoserHoldsAndWhatToDoNext) {
    struct Row {
        const char* name;
        firmware::UploadResult result;
        bool fast;
        Ending happened;
        NextStep next;
    };
    const auto result = [](UploadEnd end, DeviceLeft left) {
        firmware::UploadResult r;
        r.end = end;
        r.left = left;
        return r;
    };
    firmware::UploadResult tooSmall = result(UploadEnd::NoGo, DeviceLeft::NoBlockSent);
    tooSmall.tooSmall = events::ImageTooSmall{10, 11};
    firmware::UploadResult unanswered = result(UploadEnd::WakeTimedOut, DeviceLeft::NoBlockSent);
    unanswered.resetAnswered = false;
    firmware::UploadResult answered = unanswered;
    answered.resetAnswered = true;
    const Row rows[] = {
        {"updated", result(UploadEnd::Success, DeviceLeft::WholeImage), false, Ending::Updated,
         NextStep::None},
        {"refused", result(UploadEnd::Failure, DeviceLeft::PartOfImage), false,
         Ending::BlockRefused, NextStep::RescueMode},
        {"refused, fast", result(UploadEnd::Failure, DeviceLeft::PartOfImage), true,
         Ending::BlockRefused, NextStep::RescueModeWithoutFast},
        {"too small", tooSmall, false, Ending::ImageTooSmall, NextStep::None},
        {"no NAK", result(UploadEnd::NoGo, DeviceLeft::NoBlockSent), false, Ending::NoNak,
         NextStep::CheckConnection},
        {"silent, reset unanswered", unanswered, false, Ending::BootLoaderSilent,
         NextStep::CheckPortFirst},
        {"silent, reset answered", answered, false, Ending::BootLoaderSilent,
         NextStep::CheckConnection},
        {"silent in rescue mode", result(UploadEnd::WakeTimedOut, DeviceLeft::NoBlockSent), false,
         Ending::BootLoaderSilent, NextStep::CheckConnection},
        {"port failed before a block", result(UploadEnd::PortFailed, DeviceLeft::NoBlockSent),
         false, Ending::PortFailed, NextStep::None},
        {"port failed in the transfer", result(UploadEnd::PortFailed, DeviceLeft::PartOfImage),
         false, Ending::PortFailed, NextStep::ReconnectThenRescue},
        {"port failed while saving", result(UploadEnd::PortFailed, DeviceLeft::WholeImage), false,
         Ending::PortFailed, NextStep::ReconnectThenRescue},
        {"stopped untouched", result(UploadEnd::Stopped, DeviceLeft::Untouched), false,
         Ending::Stopped, NextStep::None},
        {"stopped waking", result(UploadEnd::Stopped, DeviceLeft::NoBlockSent), false,
         Ending::Stopped, NextStep::None},
        {"stopped in the transfer", result(UploadEnd::Stopped, DeviceLeft::PartOfImage), false,
         Ending::Stopped, NextStep::RescueMode},
        {"stopped while saving", result(UploadEnd::Stopped, DeviceLeft::WholeImage), false,
         Ending::Stopped, NextStep::RescueIfNotStarting},
        {"nothing loaded", result(UploadEnd::NothingLoaded, DeviceLeft::Untouched), false,
         Ending::NothingLoaded, NextStep::None},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const firmware::UploadVerdict verdict = firmware::verdictOf(row.result, row.fast);
        EXPECT_EQ(verdict.happened, row.happened);
        EXPECT_EQ(verdict.holds, row.result.left);
        EXPECT_EQ(verdict.next, row.next);
    }
}
