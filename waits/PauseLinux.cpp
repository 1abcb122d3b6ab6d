// The pause between data bytes on Linux: a thread's sleeps end up to its timer slack (50 us by
// default) late, half the pause itself, so the pausing thread lowers its slack to the least and
// sleeps to the absolute instant, which no wake-up in between can push back.
#include "waits/Waits.h"

#include <cerrno>
#include <ctime>
#include <sys/prctl.h>

namespace waits {

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

/// The slack is the thread's own: each thread that pauses lowers it once.
void lowerTimerSlackOnce() {
    thread_local const bool lowered = ::prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL) == 0;
    static_cast<void>(lowered); // without it the pause is only later, never shorter
}

} // namespace

// monotonicNs() reads the steady clock, which is CLOCK_MONOTONIC here.
void pauseUntil(std::int64_t instantNs) {
    lowerTimerSlackOnce();
    const timespec instant{static_cast<time_t>(instantNs / kNsPerSecond),
                           static_cast<long>(instantNs % kNsPerSecond)};
    while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &instant, nullptr) == EINTR) {
        // a signal woke it: the instant stays where it was
    }
}

} // namespace waits
