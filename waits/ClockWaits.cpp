/*
 * Delay rereads tick_ after each sleep until ms ticks have passed, while the two pauses check the
 * stop signal before and after they sleep, and a raised signal ends each of these waits with
 * WaitCancelled.
 */
#include "waits/ClockWaits.h"

namespace waits {

void ClockWaits::Delay(std::uint32_t ms) {
    const std::uint32_t start = tick_();
    for (;;) {
        // Comes before the elapsed test, so even Delay(0) throws once the stop is raised.
        throwIfStopped();
        const std::uint32_t elapsed = tick_() - start; // unsigned: survives the wrap-around
        if (elapsed >= ms) {
            return;
        }
        const std::int64_t due = dueInstantNs(ms, elapsed);
        if (stop_ != nullptr) {
            stop_->sleepUntil(due);
        } else {
            sleepUntilInstant(due);
        }
    }
}

void ClockWaits::uDelay(std::uint32_t n) {
    throwIfStopped();
    sleepingPause(n);
    throwIfStopped(); // a stop during the pause keeps the next byte from being written
}

void ClockWaits::uDelayAfterWrite(std::uint32_t n, std::int64_t previousWriteNs) {
    throwIfStopped();
    sleepingPauseSince(n, previousWriteNs);
    throwIfStopped();
}

void ClockWaits::throwIfStopped() const {
    if (stop_ != nullptr && stop_->raised()) {
        throw WaitCancelled();
    }
}

} // namespace waits
