#pragma once

#include "system/Wake.h"

#include <cstdint>

namespace waits {

/// Tells every wait that watches it that the program must stop: the system floor's wake-up,
/// raised once and never cleared. raise() may be called from a signal handler
/// (sys::StopOnSignals); the waits of any thread then end at once.
class StopSignal {
public:
    /// Async-signal-safe.
    void raise() noexcept { wake_.raise(); }
    bool raised() const noexcept { return wake_.raised(); }
    /// What a wait on other things watches as well: on POSIX a descriptor that becomes readable
    /// once raised and stays so (nobody reads it), on Windows an event that stays set.
    std::intptr_t waitable() const { return wake_.waitable(); }
    /// Sleeps until instantNs of the monotonic clock, or until raised if that comes first.
    void sleepUntil(std::int64_t instantNs) const { sys::sleepUntil(instantNs, &wake_); }
    /// The wake-up itself, for the signal hooks and the waits on other things.
    sys::Wake& wake() { return wake_; }
    const sys::Wake& wake() const { return wake_; }

private:
    sys::Wake wake_;
};

/// Sleeps until instantNs of the monotonic clock, to well under a millisecond.
inline void sleepUntilInstant(std::int64_t instantNs) {
    sys::sleepUntil(instantNs);
}

} // namespace waits
