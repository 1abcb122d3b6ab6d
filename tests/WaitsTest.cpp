#include "serial/Waits.h"

#include <QTimer>
#include <chrono>
#include <gtest/gtest.h>

using namespace std::chrono;
using serial::EventLoopWaits;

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

TEST(Delay, SurvivesTheWrapOfTheTickCounter) {
    // The counter reads 40 ms before its wrap when the wait starts.
    const std::uint32_t offset = 0xFFFFFFFFu - 40u - serial::tickCount();
    EventLoopWaits waits([offset] { return serial::tickCount() + offset; });
    const milliseconds took = timeOf([&] { waits.Delay(100); });
    EXPECT_GE(took.count(), 100 - kTickResolutionMs);
    EXPECT_LT(took.count(), 1000);
}

TEST(Delay, CancelEndsARunningWaitAndEveryLaterOne) {
    EventLoopWaits waits;
    QTimer::singleShot(20, [&] { waits.cancel(); });
    const milliseconds took =
        timeOf([&] { EXPECT_THROW(waits.Delay(5000), serial::WaitCancelled); });
    EXPECT_LT(took.count(), 1000);
    EXPECT_THROW(waits.Delay(0), serial::WaitCancelled);
}
