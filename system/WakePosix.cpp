// The wake-up on POSIX systems (Linux, macOS): a pipe that raise() writes one byte into, and
// poll() for the whole milliseconds of a sleep with nanosleep() for the rest, so a sleep ends at
// its instant to the microsecond and within a millisecond of a wake.
#include "system/Wake.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace sys {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;
constexpr std::int64_t kNsPerSecond = 1'000'000'000;

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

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

Wake::Wake() : waitable_(-1), raiser_(-1) {
    int ends[2];
    if (::pipe(ends) == 0) {
        makeNonBlockingAndPrivate(ends[0]);
        makeNonBlockingAndPrivate(ends[1]);
        waitable_ = ends[0];
        raiser_ = ends[1];
    }
}

Wake::~Wake() {
    if (waitable_ >= 0) {
        ::close(static_cast<int>(waitable_));
        ::close(static_cast<int>(raiser_));
    }
}

void Wake::raise() noexcept {
    raised_.store(true, std::memory_order_relaxed);
    if (raiser_ < 0) {
        return;
    }
    const char one = 1;
    const int savedErrno = errno; // a signal handler must leave errno as it found it
    [[maybe_unused]] const auto n = ::write(static_cast<int>(raiser_), &one, 1);
    errno = savedErrno;
}

void Wake::clear() noexcept {
    raised_.store(false, std::memory_order_relaxed);
    char bytes[64];
    while (waitable_ >= 0 && ::read(static_cast<int>(waitable_), bytes, sizeof bytes) > 0) {
    }
}

void sleepUntil(std::int64_t instantNs, const Wake* wake) {
    for (;;) {
        const std::int64_t remaining = instantNs - steadyNs();
        if (remaining <= 0 || (wake != nullptr && wake->raised())) {
            return;
        }
        if (remaining < kNsPerMs || wake == nullptr || wake->waitable() < 0) {
            sleepShortly(remaining);
            continue;
        }
        pollfd woken{static_cast<int>(wake->waitable()), POLLIN, 0};
        if (::poll(&woken, 1, static_cast<int>(remaining / kNsPerMs)) > 0) {
            return; // raised
        }
    }
}

WaitEnd waitForReadableOrWake(std::intptr_t readable, const Wake& wake, int timeoutMs) {
    pollfd fds[] = {{static_cast<int>(wake.waitable()), POLLIN, 0},
                    {static_cast<int>(readable), POLLIN, 0}};
    const int ready = ::poll(fds, readable >= 0 ? 2 : 1, timeoutMs);
    if (ready == 0) {
        return WaitEnd::TimedOut;
    }
    if (ready > 0 && readable >= 0 && (fds[1].revents & POLLIN) != 0) {
        return WaitEnd::Readable;
    }
    return WaitEnd::Woken;
}

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

namespace {

Wake* gStop = nullptr;
Wake* gThen = nullptr;
struct sigaction gEarlierInterrupt {};
struct sigaction gEarlierTerminate {};
struct sigaction gEarlierHangUp {};

extern "C" void raiseStop(int /*signal*/) {
    if (gThen != nullptr && gStop->raised()) {
        gThen->raise();
    } else {
        gStop->raise();
    }
}

} // namespace

StopOnSignals::StopOnSignals(Wake& stop) {
    gStop = &stop;
    struct sigaction action {};
    action.sa_handler = raiseStop;
    sigemptyset(&action.sa_mask);
    // Restarted calls: a write to the device in hand completes instead of failing with EINTR,
    // and the waits see the stop themselves.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, &gEarlierInterrupt);
    ::sigaction(SIGTERM, &action, &gEarlierTerminate);
    ::sigaction(SIGHUP, &action, &gEarlierHangUp);
}

StopOnSignals::StopOnSignals(Wake& first, Wake& then) : StopOnSignals(first) {
    gThen = &then;
}

StopOnSignals::~StopOnSignals() {
    ::sigaction(SIGINT, &gEarlierInterrupt, nullptr);
    ::sigaction(SIGTERM, &gEarlierTerminate, nullptr);
    ::sigaction(SIGHUP, &gEarlierHangUp, nullptr);
    gStop = nullptr;
    gThen = nullptr;
}

} // namespace sys
