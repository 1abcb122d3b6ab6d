#pragma once

#include "waits/StopSignal.h"
#include "waits/Waits.h"

#include <cstdint>

namespace waits {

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

} // namespace waits
