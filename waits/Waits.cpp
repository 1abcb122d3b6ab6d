#include "waits/Waits.h"

#include "waits/Clock.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <map>
#include <mutex>

namespace waits {

namespace {

constexpr std::int64_t kNsPerMs = 1'000'000;

/// Enough runs that a median outlasts a few preempted ones, few enough to cost about a
/// millisecond at first use.
constexpr std::size_t kCalibrationRuns = 9;

std::int64_t measureBusyPause(std::uint32_t n) {
    busyPause(n); // the first run wakes the core from its slow clock
    std::array<std::int64_t, kCalibrationRuns> lengths{};
    for (std::int64_t& length : lengths) {
        const std::int64_t start = monotonicNs();
        busyPause(n);
        length = monotonicNs() - start;
    }
    std::nth_element(lengths.begin(), lengths.begin() + kCalibrationRuns / 2, lengths.end());
    return lengths[kCalibrationRuns / 2];
}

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

std::int64_t busyPauseNs(std::uint32_t n) {
    static std::mutex mutex;
    static std::map<std::uint32_t, std::int64_t> lengths;
    const std::lock_guard lock(mutex);
    const auto [entry, firstUse] = lengths.try_emplace(n, 0);
    if (firstUse) {
        entry->second = measureBusyPause(n);
    }
    return entry->second;
}

// The data bytes of an upload were always paced by a busy count of n x n passes, and the boot
// loaders in the field are used to the spacing that gives. The pause keeps the count's length,
// measured on this machine, but sleeps it out instead of spinning: an upload no longer holds a
// core for a tenth of every millisecond it sends, and many uploads at once no longer compete
// for the cores. The sleep ends at its instant or later, never sooner.
void sleepingPause(std::uint32_t n) {
    sleepingPauseSince(n, 0);
}

// Counted from the previous byte's write, the time a busy machine keeps the pausing thread
// waiting for a core after that write, or on waking, is part of the pause instead of added to
// it. Writes still begin the whole pause apart as long as sinceNs is no earlier than the
// instant the previous write began: the upload passes the one its write returned at.
void sleepingPauseSince(std::uint32_t n, std::int64_t sinceNs) {
    if (n == 0) {
        return;
    }
    const std::int64_t now = monotonicNs();
    const std::int64_t due = (sinceNs != 0 ? sinceNs : now) + busyPauseNs(n);
    if (due > now) {
        pauseUntil(due);
    }
}

} // namespace waits
