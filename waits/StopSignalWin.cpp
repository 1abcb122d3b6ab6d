// The stop signal and the precise sleeps on Windows: a manual-reset event that raise() sets
// (from the console's control handler thread), and a precise waitable timer.
#include "waits/PreciseTimerWin.h"
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <windows.h>

namespace waits {

namespace {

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

/// Waits for the timer set to instantNs, or for stop when given; false when no timer could be
/// set, so the caller sleeps another way.
bool waitForInstant(std::int64_t remainingNs, HANDLE stop) {
    const HANDLE timer = threadTimer();
    if (!ringIn(timer, remainingNs)) {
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

} // namespace waits
