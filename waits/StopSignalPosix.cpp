// The stop signal and the precise sleeps on POSIX systems (Linux, macOS): a pipe that raise()
// writes one byte into, and poll() for the whole milliseconds of a wait with nanosleep() for
// the rest, so a wait ends at its instant to the microsecond and within a millisecond of a stop.
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace waits {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

void sleepShortly(std::int64_t ns) {
    const timespec pause{static_cast<time_t>(ns / kNsPerSecond),
                         static_cast<long>(ns % kNsPerSecond)};
    ::nanosleep(&pause, nullptr); // an interruption ends it early: the caller checks again
}

void makeNonBlockingAndPrivate(int fd) {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

} // namespace

StopSignal::StopSignal() : waitable_(-1), raiser_(-1) {
    int ends[2];
    if (::pipe(ends) == 0) {
        makeNonBlockingAndPrivate(ends[0]);
        makeNonBlockingAndPrivate(ends[1]);
        waitable_ = ends[0];
        raiser_ = ends[1];
    }
}

StopSignal::~StopSignal() {
    if (waitable_ >= 0) {
        ::close(static_cast<int>(waitable_));
        ::close(static_cast<int>(raiser_));
    }
}

void StopSignal::raise() noexcept {
    raised_.store(true, std::memory_order_relaxed);
    const char one = 1;
    const int savedErrno = errno; // a signal handler must leave errno as it found it
    [[maybe_unused]] const auto n = ::write(static_cast<int>(raiser_), &one, 1);
    errno = savedErrno;
}

void StopSignal::sleepUntil(std::int64_t instantNs) const {
    if (waitable_ < 0) {
        sleepUntilInstant(instantNs);
        return;
    }
    for (;;) {
        const std::int64_t remaining = instantNs - monotonicNs();
        if (remaining <= 0 || raised()) {
            return;
        }
        if (remaining < kNsPerMs) {
            sleepShortly(remaining);
            return;
        }
        pollfd stop{static_cast<int>(waitable_), POLLIN, 0};
        if (::poll(&stop, 1, static_cast<int>(remaining / kNsPerMs)) > 0) {
            return; // raised
        }
    }
}

void sleepUntilInstant(std::int64_t instantNs) {
    for (std::int64_t remaining = instantNs - monotonicNs(); remaining > 0;
         remaining = instantNs - monotonicNs()) {
        sleepShortly(remaining);
    }
}

} // namespace waits
