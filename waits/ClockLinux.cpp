// The clock's waits on Linux. monotonicNs() reads the steady clock, which is CLOCK_MONOTONIC
// here, so both sleep to its instants as they are.
//
// The pause between data bytes: a thread's sleeps end up to its timer slack (50 us by default)
// late, half the pause itself, so the pausing thread lowers its slack to the least and sleeps to
// the absolute instant, which no wake-up in between can push back.
//
// The wake alarm: a timerfd on the monotonic clock, which the event loop watches like any
// descriptor. Unlike the POSIX alarm's thread it costs no wake-up of its own, which keeps a
// short Delay's processor time where it was.
#include "waits/Clock.h"

#include <QSocketNotifier>
#include <cerrno>
#include <ctime>
#include <optional>
#include <sys/prctl.h>
#include <sys/timerfd.h>
#include <unistd.h>

namespace waits {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec timespecOf(std::int64_t instantNs) {
    return {static_cast<time_t>(instantNs / kNsPerSecond),
            static_cast<long>(instantNs % kNsPerSecond)};
}

/// The slack is the thread's own: each thread that pauses lowers it once.
void lowerTimerSlackOnce() {
    thread_local const bool lowered = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(lowered); // without it the pause is only later, never shorter
}

class TimerFdWakeAlarm : public WakeAlarm {
public:
    TimerFdWakeAlarm() : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ >= 0) {
            notifier_.emplace(fd_, QSocketNotifier::Read);
            QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] { acknowledge(); });
        }
    }
    ~TimerFdWakeAlarm() override {
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    TimerFdWakeAlarm(const TimerFdWakeAlarm&) = delete;
    TimerFdWakeAlarm& operator=(const TimerFdWakeAlarm&) = delete;

    bool ringAt(std::int64_t instantNs) override {
        itimerspec when{};
        when.it_value = timespecOf(instantNs);
        return fd_ >= 0 && ::timerfd_settime(fd_, TFD_TIMER_ABSTIME, &when, nullptr) == 0;
    }

private:
    void acknowledge() {
        std::uint64_t expirations = 0;
        [[maybe_unused]] const auto n = ::read(fd_, &expirations, sizeof expirations);
    }

    int fd_;
    std::optional<QSocketNotifier> notifier_;
};

} // namespace

void pauseUntil(std::int64_t instantNs) {
    lowerTimerSlackOnce();
    const timespec instant = timespecOf(instantNs);
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &instant, nullptr) == EINTR) {
        // a signal woke it: the instant stays where it was
    }
}

std::unique_ptr<WakeAlarm> makeWakeAlarm() {
    return std::make_unique<TimerFdWakeAlarm>();
}

} // namespace waits
