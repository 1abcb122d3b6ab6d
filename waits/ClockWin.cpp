// The clock's waits on Windows, whose timers ring no sooner than their grain: a precise waitable
// timer (PreciseTimerWin.h), which the stop signal's sleeps use too, the pause between data
// bytes, and the window's wake alarm, a precise timer that Qt's event loop watches.
#include "waits/Clock.h"
#include "waits/PreciseTimerWin.h"
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <QWinEventNotifier>
#include <algorithm>
#include <windows.h>

namespace waits {

namespace {

constexpr std::int64_t kNsPerTimerUnit = 100; // waitable timers count in 100 ns

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

/// Even the high-resolution timer rings about half a millisecond late at times, five pauses'
/// worth: the pause sleeps out only what lies beyond that.
constexpr std::int64_t kTimerGrainNs = 1'000'000;

class TimerWakeAlarm : public WakeAlarm {
public:
    TimerWakeAlarm() : timer_(makePreciseTimer()) {
        if (timer_ != nullptr) {
            notifier_.setHandle(timer_);
            notifier_.setEnabled(true); // its activation alone wakes the loop; nothing to do
        }
    }
    ~TimerWakeAlarm() override {
        notifier_.setEnabled(false);
        if (timer_ != nullptr) {
            ::CloseHandle(timer_);
        }
    }
    TimerWakeAlarm(const TimerWakeAlarm&) = delete;
    TimerWakeAlarm& operator=(const TimerWakeAlarm&) = delete;

    bool ringAt(std::int64_t instantNs) override {
        return ringIn(timer_, instantNs - monotonicNs());
    }

private:
    HANDLE timer_;
    QWinEventNotifier notifier_;
};

} // namespace

HANDLE makePreciseTimer() {
    HANDLE timer = ::CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                            TIMER_ALL_ACCESS);
    if (timer == nullptr) {
        timer = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }
    return timer;
}

bool ringIn(HANDLE timer, std::int64_t remainingNs) {
    LARGE_INTEGER due;
    // Negative: relative to now. At least one unit, since 0 would mean an absolute instant.
    due.QuadPart =
        -std::max<std::int64_t>(1, (remainingNs + kNsPerTimerUnit - 1) / kNsPerTimerUnit);
    return timer != nullptr && ::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE);
}

// A pause shorter than the timer's grain cannot sleep without growing several times over, so
// there the thread gives its core to any other that is ready while it watches the clock.
void pauseUntil(std::int64_t instantNs) {
    if (instantNs - monotonicNs() > kTimerGrainNs) {
        sleepUntilInstant(instantNs - kTimerGrainNs);
    }
    while (monotonicNs() < instantNs) {
        ::SwitchToThread();
    }
}

std::unique_ptr<WakeAlarm> makeWakeAlarm() {
    return std::make_unique<TimerWakeAlarm>();
}

} // namespace waits
