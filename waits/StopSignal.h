#pragma once

#include <atomic>
#include <cstdint>

namespace waits {

/// Tells every wait that watches it that the program must stop. raise() may be called from a
/// signal handler; the waits of any thread then end at once. Per system, with the sleeps below:
/// StopSignalPosix.cpp, StopSignalWin.cpp.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    /// Async-signal-safe: an atomic store and one write to a pipe, or setting an event.
    void raise() noexcept;
    bool raised() const noexcept { return raised_.load(std::memory_order_relaxed); }
    /// What a wait on other things watches as well: on POSIX a descriptor that becomes readable
    /// once raised and stays so (nobody reads it), on Windows an event that stays set.
    std::intptr_t waitable() const { return waitable_; }
    /// Sleeps until instantNs of the monotonic clock, or until raised if that comes first.
    void sleepUntil(std::int64_t instantNs) const;

private:
    std::atomic<bool> raised_{false};
    std::intptr_t waitable_;
    std::intptr_t raiser_; ///< POSIX: the pipe's end that raise() writes to
};

/// Sleeps until instantNs of the monotonic clock, to well under a millisecond.
void sleepUntilInstant(std::int64_t instantNs);

} // namespace waits
