#include "waits/Waits.h"

#include "ForkedChild.h"
#include "waits/Clock.h"
#include "waits/ClockWaits.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono;
using waits::ClockWaits;
using waits::EventLoopWaits;

namespace {

// The tick counter counts whole milliseconds, so a wait can end up to 1 ms early in real time.
constexpr long kTickResolutionMs = 1;

milliseconds timeOf(const std::function<void()>& action) {
    const auto start = steady_clock::now();
    action();
    return duration_cast<milliseconds>(steady_clock::now() - start);
}

} // namespace

TEST(Delay, ZeroProcessesPendingEventsOnceAndReturns) {
    EventLoopWaits waits;
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    EXPECT_LT(timeOf([&] { waits.Delay(0); }).count(), 50);
    EXPECT_TRUE(ran);
}

TEST(Delay, KeepsEventsFlowingForItsWholeTime) {
    EventLoopWaits waits;
    int fired = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++fired; });
    ticker.start(20);
    const milliseconds took = timeOf([&] { waits.Delay(200); });
    EXPECT_GE(took.count(), 200 - kTickResolutionMs);
    EXPECT_GE(fired, 5);
}

TEST(Delay, SurvivesTheWrapOfTheTickCounterWithAndWithoutEvents) {
    // The counter reads 40 ms before its wrap when the wait starts.
    const std::uint32_t offset = 0xFFFFFFFFu - 40u - waits::tickCount();
    const waits::TickSource shifted = [offset] { return waits::tickCount() + offset; };
    EventLoopWaits eventLoopWaits(shifted);
    ClockWaits clockWaits(nullptr, shifted);
    for (waits::Waits* waits :
         {static_cast<waits::Waits*>(&eventLoopWaits), static_cast<waits::Waits*>(&clockWaits)}) {
        const milliseconds took = timeOf([&] { waits->Delay(100); });
        EXPECT_GE(took.count(), 100 - kTickResolutionMs);
        EXPECT_LT(took.count(), 1000);
    }
}

TEST(Delay, CancelEndsARunningWaitAndEveryLaterOne) {
    EventLoopWaits waits;
    QTimer::singleShot(20, [&] { waits.cancel(); });
    const milliseconds took =
        timeOf([&] { EXPECT_THROW(waits.Delay(5000), waits::WaitCancelled); });
    EXPECT_LT(took.count(), 1000);
    EXPECT_THROW(waits.Delay(0), waits::WaitCancelled);
}

TEST(WakeAlarm, TheLastInstantSetIsTheOneThatWakesTheEventLoop) {
    struct Row {
        long firstMs;
        long thenMs; // replaces the first
    };
    // Far below the first instant of 5 s, far above any late wake of a busy machine.
    constexpr long kLateWakeMs = 2000;
    const Row rows[] = {{5000, 30}, {10, 100}, {5000, -10}};
    const auto alarm = waits::makeWakeAlarm();
    for (const Row& row : rows) {
        QCoreApplication::processEvents(); // nothing left over wakes the sleep below
        const std::int64_t now = waits::monotonicNs();
        ASSERT_TRUE(alarm->ringAt(now + row.firstMs * 1'000'000));
        ASSERT_TRUE(alarm->ringAt(now + row.thenMs * 1'000'000));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const long wokeAfterMs = static_cast<long>((waits::monotonicNs() - now) / 1'000'000);
        EXPECT_GE(wokeAfterMs, std::max(row.thenMs, 0L)) << row.firstMs << " then " << row.thenMs;
        EXPECT_LT(wokeAfterMs, kLateWakeMs) << row.firstMs << " then " << row.thenMs;
    }
}

// The window's tests fork children that go on with the parent's window, and so with its waits.
TEST(Delay, RunsInAForkedChildOfAProcessThatHasWaitedBefore) {
    EventLoopWaits waits;
    waits.Delay(5); // the parent's wake alarm is running now
    const std::string result = runInChild(
        [&] {
            const milliseconds took = timeOf([&] { waits.Delay(50); });
            return took.count() >= 50 - kTickResolutionMs ? "waited" : "ended early";
        },
        false);
    EXPECT_EQ(result, "waited");
    EXPECT_GE(timeOf([&] { waits.Delay(20); }).count(), 20 - kTickResolutionMs);
}

TEST(ClockWaits, StopSignalEndsARunningDelayAndEveryLaterWait) {
    waits::StopSignal stop;
    ClockWaits waits(&stop);
    EXPECT_GE(timeOf([&] { waits.Delay(50); }).count(), 50 - kTickResolutionMs);
    std::thread stopper([&] {
        std::this_thread::sleep_for(milliseconds(20));
        stop.raise();
    });
    const milliseconds took =
        timeOf([&] { EXPECT_THROW(waits.Delay(5000), waits::WaitCancelled); });
    stopper.join();
    EXPECT_LT(took.count(), 1000);
    EXPECT_THROW(waits.Delay(0), waits::WaitCancelled);
    EXPECT_THROW(waits.uDelay(500), waits::WaitCancelled);
    EXPECT_THROW(waits.uDelayAfterWrite(500, waits::monotonicNs()), waits::WaitCancelled);
}

TEST(Pause, IsNeverShorterThanTheBusyCountItStandsFor) {
    waits::StopSignal stop;
    ClockWaits clockWaits(&stop);
    EventLoopWaits eventLoopWaits;
    for (const std::uint32_t n : {1u, 100u, 500u}) {
        const std::int64_t length = waits::busyPauseNs(n);
        for (waits::Waits* waits : {static_cast<waits::Waits*>(&clockWaits),
                                    static_cast<waits::Waits*>(&eventLoopWaits)}) {
            for (int run = 0; run < 200; ++run) {
                const std::int64_t start = waits::monotonicNs();
                waits->uDelay(n);
                ASSERT_GE(waits::monotonicNs() - start, length) << "n " << n << ", run " << run;
            }
        }
    }
}

TEST(Pause, AfterAWriteEndsNoSoonerThanTheBusyCountAfterThatWrite) {
    waits::StopSignal stop;
    ClockWaits clockWaits(&stop);
    EventLoopWaits eventLoopWaits;
    for (const std::uint32_t n : {1u, 100u, 500u}) {
        const std::int64_t length = waits::busyPauseNs(n);
        // How long before the pause the previous write began; -1: there was none.
        for (const std::int64_t writtenBefore : {std::int64_t{-1}, std::int64_t{0}, length / 2}) {
            for (waits::Waits* waits : {static_cast<waits::Waits*>(&clockWaits),
                                        static_cast<waits::Waits*>(&eventLoopWaits)}) {
                for (int run = 0; run < 100; ++run) {
                    const std::int64_t start = waits::monotonicNs();
                    const std::int64_t written = writtenBefore < 0 ? 0 : start - writtenBefore;
                    waits->uDelayAfterWrite(n, written);
                    ASSERT_GE(waits::monotonicNs(), (written == 0 ? start : written) + length)
                        << "n " << n << ", written " << writtenBefore << " ns before, run " << run;
                }
            }
        }
    }
}

TEST(Pause, AfterAWriteThatTookLongerThanThePauseDoesNotSleep) {
    constexpr std::uint32_t kLongPause = 10000; // some 40 ms of busy count
    const std::int64_t length = waits::busyPauseNs(kLongPause);
    waits::StopSignal stop;
    ClockWaits clockWaits(&stop);
    EventLoopWaits eventLoopWaits;
    for (waits::Waits* waits :
         {static_cast<waits::Waits*>(&clockWaits), static_cast<waits::Waits*>(&eventLoopWaits)}) {
        // A pause that sleeps lasts the whole length every time; one that does not, returns at
        // once unless the machine takes the core away, which three tries in a row outlast.
        std::int64_t shortest = length;
        for (int attempt = 0; attempt < 3; ++attempt) {
            const std::int64_t start = waits::monotonicNs();
            waits->uDelayAfterWrite(kLongPause, start - 1'000'000'000);
            shortest = std::min(shortest, waits::monotonicNs() - start);
        }
        EXPECT_LT(shortest, length);
    }
}

TEST(Pause, AStopDuringThePauseKeepsTheNextByteFromBeingWritten) {
    constexpr std::uint32_t kLongPause = 10000; // some 40 ms of busy count: the stop comes first
    static_cast<void>(waits::busyPauseNs(kLongPause)); // calibrated before the race starts
    waits::StopSignal stop;
    ClockWaits waits(&stop);
    std::atomic<bool> pausing{false};
    std::atomic<std::int64_t> raisedAt{0};
    std::thread stopper([&] {
        while (!pausing) {
            std::this_thread::yield();
        }
        raisedAt = waits::monotonicNs();
        stop.raise();
    });
    bool stopped = false;
    std::int64_t returnedAt = 0;
    pausing = true;
    try {
        waits.uDelay(kLongPause);
        returnedAt = waits::monotonicNs();
    } catch (const waits::WaitCancelled&) {
        stopped = true;
    }
    stopper.join();
    // Only a stop that came as the pause ended may let it return; a millisecond allows for the
    // stopper losing its core between reading the clock and raising.
    EXPECT_TRUE(stopped || raisedAt > returnedAt - 1'000'000);
}
