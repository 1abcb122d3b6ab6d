#pragma once

#include "serial/Waits.h"

#include <atomic>
#include <cstdint>

namespace serial {

/// Tells every wait that watches it that the program must stop. raise() may be called from a
/// signal handler; the waits of any thread then end at once.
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

/// The waits of a program without a window: Delay sleeps on the monotonic clock until the tick
/// counter has advanced by ms, with the window's end test; uDelay is the window's pause.
/// Once the stop signal is raised, both throw WaitCancelled instead of waiting, so nothing is
/// written to the device after the byte in hand.
class ClockWaits : public Waits {
public:
    explicit ClockWaits(const StopSignal* stop = nullptr, TickSource tick = tickCount)
        : stop_(stop), tick_(std::move(tick)) {}

    void Delay(std::uint32_t ms) override;
    void uDelay(std::uint32_t n) override;
    void uDelayAfterWrite(std::uint32_t n, std::int64_t previousWriteNs) override;
    std::uint32_t TickCount() override { return tick_(); }

private:
    void throwIfStopped() const;

    const StopSignal* stop_;
    TickSource tick_;
};

} // namespace serial
