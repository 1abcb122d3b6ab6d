// The pause between data bytes on Windows, whose timers ring no sooner than their grain.
#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <windows.h>

namespace waits {

namespace {

/// Even the high-resolution timer rings about half a millisecond late at times, five pauses'
/// worth: it sleeps out only what lies beyond that.
constexpr std::int64_t kTimerGrainNs = 1'000'000;

} // namespace

// A pause shorter than the timer's grain cannot sleep without growing several times over, so
// there the thread gives its core to any other that is ready while it watches the clock.
void pauseUntil(std::int64_t instantNs) {
    if (instantNs - monotonicNs() > kTimerGrainNs) {
        sleepUntilInstant(instantNs - kTimerGrainNs);
    }
    while (monotonicNs() < instantNs) {
        ::SwitchToThread();
    }
}

} // namespace waits
