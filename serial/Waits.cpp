#include "serial/Waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <ctime>
#include <optional>
#include <sys/timerfd.h>
#include <unistd.h>

namespace serial {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

} // namespace

// Wakes the event loop at an instant of the monotonic clock, to the microsecond: a QTimer
// counts whole milliseconds from the moment it starts, which would add up to a tick to
// every wait. A Delay run inside another's event pass sets it to its own instant; the outer
// one sets it again before it sleeps next.
class WakeAlarm {
public:
    WakeAlarm() : fd_(::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
        if (fd_ >= 0) {
            notifier_.emplace(fd_, QSocketNotifier::Read);
            QObject::connect(&*notifier_, &QSocketNotifier::activated, [this] { acknowledge(); });
        }
    }
    ~WakeAlarm() {
        notifier_.reset();
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    WakeAlarm(const WakeAlarm&) = delete;
    WakeAlarm& operator=(const WakeAlarm&) = delete;

    /// Returns false when no alarm could be set.
    bool ringAt(std::int64_t instantNs) {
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

std::int64_t monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * kNsPerSecond + now.tv_nsec;
}

std::int64_t dueInstantNs(std::uint32_t ms, std::uint32_t elapsedMs) {
    const std::int64_t now = monotonicNs();
    return now - now % kNsPerMs + static_cast<std::int64_t>(ms - elapsedMs) * kNsPerMs;
}

std::uint32_t tickCount() {
    // Modulo 2^32 by design: Delay compares differences.
    return static_cast<std::uint32_t>(monotonicNs() / kNsPerMs);
}

void busyPause(std::uint32_t n) {
    for (std::uint32_t outer = 0; outer < n; ++outer) {
        for (std::uint32_t inner = n; inner > 0; --inner) {
            // Tells the optimiser the counter may change here, so the countdown is kept.
            asm volatile("" : "+r"(inner));
        }
    }
}

EventLoopWaits::EventLoopWaits(TickSource tick) : tick_(std::move(tick)) {}

EventLoopWaits::~EventLoopWaits() = default;

void EventLoopWaits::Delay(std::uint32_t ms) {
    const std::uint32_t start = tick_();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        if (cancelled_) {
            throw WaitCancelled();
        }
        const std::uint32_t elapsed = tick_() - start; // unsigned: survives the wrap-around
        if (elapsed >= ms) {
            return;
        }
        // Sleep until the next event or the instant the tick counter reaches its goal,
        // whichever comes first, instead of spinning.
        if (!alarm_) {
            alarm_ = std::make_unique<WakeAlarm>();
        }
        const bool armed = alarm_->ringAt(dueInstantNs(ms, elapsed));
        // Without an alarm nothing would end a quiet wait, so it polls instead of sleeping.
        QCoreApplication::processEvents(
            armed ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    }
}

} // namespace serial
