#include "serial/ClockWaits.h"

#include <cerrno>
#include <ctime>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace serial {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

timespec toTimespec(std::int64_t ns) {
    return {static_cast<time_t>(ns / kNsPerSecond), static_cast<long>(ns % kNsPerSecond)};
}

} // namespace

StopSignal::StopSignal() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

StopSignal::~StopSignal() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void StopSignal::raise() noexcept {
    raised_.store(true, std::memory_order_relaxed);
    const std::uint64_t one = 1;
    const int savedErrno = errno; // a signal handler must leave errno as it found it
    [[maybe_unused]] const auto n = ::write(fd_, &one, sizeof one);
    errno = savedErrno;
}

void ClockWaits::Delay(std::uint32_t ms) {
    const std::uint32_t start = tick_();
    for (;;) {
        throwIfStopped();
        const std::uint32_t elapsed = tick_() - start; // unsigned: survives the wrap-around
        if (elapsed >= ms) {
            return;
        }
        sleepUntil(dueInstantNs(ms, elapsed));
    }
}

void ClockWaits::uDelay(std::uint32_t n) {
    throwIfStopped();
    busyPause(n);
    throwIfStopped(); // a stop during the pause keeps the next byte from being written
}

void ClockWaits::throwIfStopped() const {
    if (stop_ != nullptr && stop_->raised()) {
        throw WaitCancelled();
    }
}

void ClockWaits::sleepUntil(std::int64_t instantNs) const {
    if (stop_ == nullptr || stop_->fd() < 0) {
        const timespec due = toTimespec(instantNs);
        ::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &due, nullptr);
        return;
    }
    const std::int64_t remaining = instantNs - monotonicNs();
    if (remaining <= 0) {
        return;
    }
    pollfd stop{stop_->fd(), POLLIN, 0};
    const timespec timeout = toTimespec(remaining);
    ::ppoll(&stop, 1, &timeout, nullptr); // EINTR or the signal: the caller checks again
}

} // namespace serial
