#include "serial/Waits.h"

#include <chrono>

namespace serial {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

} // namespace

std::int64_t monotonicNs() {
    // The steady clock is the system's monotonic clock, and the one every wake alarm waits on.
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::int64_t dueInstantNs(std::uint32_t ms, std::uint32_t elapsedMs) {
    const std::int64_t now = monotonicNs();
    return now - now % kNsPerMs + static_cast<std::int64_t>(ms - elapsedMs) * kNsPerMs;
}

std::uint32_t tickCount() {
    // Modulo 2^32 by design: Delay compares differences.
    return static_cast<std::uint32_t>(monotonicNs() / kNsPerMs);
}

void busyPause(std::uint32_t n) {
    for (std::uint32_t outer = 0; outer < n; ++outer) {
        for (std::uint32_t inner = n; inner > 0; --inner) {
            // Tells the optimiser the counter may change here, so the countdown is kept.
            asm volatile("" : "+r"(inner));
        }
    }
}

} // namespace serial
