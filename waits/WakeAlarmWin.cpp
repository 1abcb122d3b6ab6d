// The window's wake alarm on Windows: a precise waitable timer that Qt's event loop watches.
#include "waits/PreciseTimerWin.h"

#include "waits/Waits.h"
#include "waits/WakeAlarm.h"

#include <QWinEventNotifier>

namespace waits {

namespace {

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

std::unique_ptr<WakeAlarm> makeWakeAlarm() {
    return std::make_unique<TimerWakeAlarm>();
}

} // namespace waits
