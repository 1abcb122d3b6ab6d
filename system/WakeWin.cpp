// The wake-up on Windows: a manual-reset event that raise() sets (from the console's control
// handler thread), and a precise waitable timer for the sleeps.
#include "system/WakeWin.h"

#include "system/Wake.h"

#include <algorithm>
#include <chrono>

namespace sys {

namespace {

constexpr std::int64_t kNsPerTimerUnit = 100; // waitable timers count in 100 ns

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD CREATE_WAITABLE_TIMER_HIGH_RESOLUTION = 0x00000002;
#endif

std::int64_t steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

/// One timer per thread: the command line waits on a thread per device.
HANDLE threadTimer() {
    struct Timer {
        HANDLE handle = makePreciseTimer();
        ~Timer() {
            if (handle != nullptr) {
                ::CloseHandle(handle);
            }
        }
    };
    thread_local Timer timer;
    return timer.handle;
}

/// Waits for the timer set to remainingNs from now, or for stop when given; false when no timer
/// could be set, so the caller sleeps another way.
bool waitForInstant(std::int64_t remainingNs, HANDLE stop) {
    const HANDLE timer = threadTimer();
    if (!ringIn(timer, remainingNs)) {
        return false;
    }
    const HANDLE handles[] = {timer, stop};
    ::WaitForMultipleObjects(stop != nullptr ? 2 : 1, handles, FALSE, INFINITE);
    return true;
}

HANDLE eventOf(const Wake& wake) {
    return reinterpret_cast<HANDLE>(wake.waitable());
}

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

Wake::Wake()
    : waitable_(reinterpret_cast<std::intptr_t>(::CreateEventW(nullptr, TRUE, FALSE, nullptr))),
      raiser_(0) {}

Wake::~Wake() {
    if (waitable_ != 0) {
        ::CloseHandle(eventOf(*this));
    }
}

void Wake::raise() noexcept {
    raised_.store(true, std::memory_order_relaxed);
    if (waitable_ != 0) {
        ::SetEvent(eventOf(*this));
    }
}

void Wake::clear() noexcept {
    raised_.store(false, std::memory_order_relaxed);
    if (waitable_ != 0) {
        ::ResetEvent(eventOf(*this));
    }
}

void sleepUntil(std::int64_t instantNs, const Wake* wake) {
    if (wake != nullptr && wake->raised()) {
        return;
    }
    const std::int64_t remaining = instantNs - steadyNs();
    if (remaining <= 0) {
        return;
    }
    if (!waitForInstant(remaining, wake != nullptr ? eventOf(*wake) : nullptr)) {
        ::Sleep(static_cast<DWORD>(remaining / 1'000'000));
    }
}

WaitEnd waitForReadableOrWake(std::intptr_t readable, const Wake& wake, int timeoutMs) {
    const HANDLE handles[] = {eventOf(wake), reinterpret_cast<HANDLE>(readable)};
    const DWORD ended =
        ::WaitForMultipleObjects(readable != -1 ? 2 : 1, handles, FALSE,
                                 timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    if (ended == WAIT_TIMEOUT) {
        return WaitEnd::TimedOut;
    }
    return ended == WAIT_OBJECT_0 + 1 ? WaitEnd::Readable : WaitEnd::Woken;
}

void ignoreBrokenPipes() {
    // A write to a closed pipe fails with an error here; nothing ends the program.
}

namespace {

Wake* gStop = nullptr;
Wake* gThen = nullptr;

// Windows runs the handler on a thread of its own, and the waits see the event at once.
BOOL WINAPI raiseStop(DWORD /*event*/) {
    if (gThen != nullptr && gStop->raised()) {
        gThen->raise();
    } else {
        gStop->raise();
    }
    return TRUE; // handled: the program ends on its own once the uploads have stopped
}

} // namespace

StopOnSignals::StopOnSignals(Wake& stop) {
    gStop = &stop;
    ::SetConsoleCtrlHandler(raiseStop, TRUE);
}

StopOnSignals::StopOnSignals(Wake& first, Wake& then) : StopOnSignals(first) {
    gThen = &then;
}

StopOnSignals::~StopOnSignals() {
    ::SetConsoleCtrlHandler(raiseStop, FALSE);
    gStop = nullptr;
    gThen = nullptr;
}

} // namespace sys
