#pragma once

#include "serial/Waits.h"

#include <atomic>

namespace serial {

/// Tells every wait that watches it that the program must stop. raise() may be called from a
/// signal handler; the waits of any thread then end at once.
class StopSignal {
public:
    StopSignal();
    ~StopSignal();
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    /// Async-signal-safe: an atomic store and one write to an eventfd.
    void raise() noexcept;
    bool raised() const noexcept { return raised_.load(std::memory_order_relaxed); }
    /// Becomes readable once raised, and stays so; nobody reads it.
    int fd() const { return fd_; }

private:
    std::atomic<bool> raised_{false};
    int fd_;
};

/// The waits of a program without a window: Delay sleeps on the monotonic clock until the tick
/// counter has advanced by ms, with the window's end test; uDelay is the window's busy pause.
/// Once the stop signal is raised, both throw WaitCancelled instead of waiting, so nothing is
/// written to the device after the byte in hand.
class ClockWaits : public Waits {
public:
    explicit ClockWaits(const StopSignal* stop = nullptr, TickSource tick = tickCount)
        : stop_(stop), tick_(std::move(tick)) {}

    void Delay(std::uint32_t ms) override;
    void uDelay(std::uint32_t n) override;

private:
    void throwIfStopped() const;
    /// Sleeps until instantNs of the monotonic clock or until the stop signal, if sooner.
    void sleepUntil(std::int64_t instantNs) const;

    const StopSignal* stop_;
    TickSource tick_;
};

} // namespace serial
