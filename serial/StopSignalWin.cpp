// The stop signal and the precise sleeps on Windows: a manual-reset event that raise() sets
// (from the console's control handler thread), and a high-resolution waitable timer, since
// Sleep() rounds to the system's 15.6 ms tick unless a program changes that for everyone.
#include "serial/ClockWaits.h"

#include <windows.h>

namespace serial {

namespace {

constexpr std::int64_t kNsPerTimerUnit = 100; // waitable timers count in 100 ns

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

/// One timer per thread: the command line waits on a thread per device.
HANDLE threadTimer() {
    struct Timer {
        HANDLE handle;
        Timer() {
            handle = ::CreateWaitableTimerExW(nullptr, nullptr,
                                              CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                              TIMER_ALL_ACCESS);
            if (handle == nullptr) { // before Windows 10 1803: a timer of the system's tick
                handle = ::CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
            }
        }
        ~Timer() {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    };
    thread_local Timer timer;
    return timer.handle;
}

/// Waits for the timer set to instantNs, or for stop when given; false when no timer could be
/// set, so the caller sleeps another way.
bool waitForInstant(std::int64_t remainingNs, HANDLE stop) {
    const HANDLE timer = threadTimer();
    LARGE_INTEGER due;
    due.QuadPart = -(remainingNs + kNsPerTimerUnit - 1) / kNsPerTimerUnit; // negative: relative
    if (timer == nullptr || !::SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE)) {
        return false;
    }
    const HANDLE handles[] = {timer, stop};
    ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, handles, FALSE, INFINITE);
    return true;
}

void sleepUntilOrStop(std::int64_t instantNs, HANDLE stop) {
    const std::int64_t remaining = instantNs - monotonicNs();
    if (remaining <= 0) {
        return;
    }
    if (!waitForInstant(remaining, stop)) {
        ::Sleep(static_cast<DWORD>(remaining / 1'000'000));
    }
}

} // namespace

StopSignal::StopSignal()
    : waitable_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))),
      raiser_(0) {}

StopSignal::~StopSignal() {
    if (waitable_ != 0) {
        ::CloseHandle(reinterpret_cast<HANDLE>(waitable_));
    }
}

void StopSignal::raise() noexcept {
    raised_.store(true, std::memory_order_relaxed);
    if (waitable_ != 0) {
        ::SetEvent(reinterpret_cast<HANDLE>(waitable_));
    }
}

void StopSignal::sleepUntil(std::int64_t instantNs) const {
    if (!raised()) {
        sleepUntilOrStop(instantNs, reinterpret_cast<HANDLE>(waitable_));
    }
}

void sleepUntilInstant(std::int64_t instantNs) {
    sleepUntilOrStop(instantNs, nullptr);
}

} // namespace serial
