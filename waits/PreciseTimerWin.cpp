#include "waits/PreciseTimerWin.h"

#include <algorithm>

namespace waits {

namespace {

constexpr std::int64_t kNsPerTimerUnit = 100; // waitable timers count in 100 ns

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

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

} // namespace waits
