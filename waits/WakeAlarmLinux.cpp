// Linux's wake alarm: a timerfd on the monotonic clock, which the event loop watches like any
// descriptor. Unlike the POSIX alarm's thread it costs no wake-up of its own, which keeps a
// short Delay's processor time where it was.
#include "waits/WakeAlarm.h"

#include <QSocketNotifier>
#include <optional>
#include <sys/timerfd.h>
#include <unistd.h>

namespace waits {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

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

    // monotonicNs() reads the steady clock, which is CLOCK_MONOTONIC here.
    bool ringAt(std::int64_t instantNs) override {
        itimerspec when{};
        when.it_value.tv_sec = instantNs / kNsPerSecond;
        when.it_value.tv_nsec = instantNs % kNsPerSecond;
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

std::unique_ptr<WakeAlarm> makeWakeAlarm() {
    return std::make_unique<TimerFdWakeAlarm>();
}

} // namespace waits
