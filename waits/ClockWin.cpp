// The clock's waits on Windows, whose timers ring no sooner than their grain: the pause between
// data bytes, and the window's wake alarm, a precise waitable timer of the system floor
// (system/WakeWin.h, which the stop signal's sleeps use too) that Qt's event loop watches.
#include "system/WakeWin.h"
#include "waits/Clock.h"
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <QWinEventNotifier>
#include <windows.h>

namespace waits {

namespace {

/// Even the high-resolution timer rings about half a millisecond late at times, five pauses'
/// worth: the pause sleeps out only what lies beyond that.
constexpr std::int64_t kTimerGrainNs = 1'000'000;

class TimerWakeAlarm : public WakeAlarm {
public:
    TimerWakeAlarm() : timer_(sys::makePreciseTimer()) {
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
        return sys::ringIn(timer_, instantNs - monotonicNs());
    }

private:
    HANDLE timer_;
    QWinEventNotifier notifier_;
};

} // namespace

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
