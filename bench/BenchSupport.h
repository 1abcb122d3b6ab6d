#pragma once

// Small helpers the benchmarks share: clocks, medians, images. Header-only and free of Qt, so
// that a benchmark measuring another process (bench_cli_devices) loads no library of its own
// that would count in the peak memory of the processes it forks.
#include "waits/Waits.h"

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <random>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace bench {

inline double clockSeconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

/// CPU time of every thread of this process.
inline double processCpuSeconds() {
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

/// CPU time of the calling thread.
inline double threadCpuSeconds() {
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

inline double wallSeconds() {
    return clockSeconds(CLOCK_MONOTONIC);
}

inline double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/// Raises the soft limit of open files to the hard one and returns it: each simulated Doser holds
/// a pseudo-terminal's two ends, and a serial server started from here inherits the limit, so
/// 64 devices at once must not meet a small soft limit.
inline unsigned long long raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
}

/// An image of random bytes, the same for the same size in every run.
inline std::string randomImage(std::int32_t bytes) {
    std::string image(static_cast<std::size_t>(bytes), '\0');
    std::mt19937 random(20240601);
    for (char& byte : image) {
        byte = static_cast<char>(random());
    }
    return image;
}

/// The image as the device receives it: followed by SUB filler up to a whole block, and by a
/// whole block of filler when it already ends on a block boundary.
inline std::string withFiller(std::string image) {
    constexpr std::size_t kBlockBytes = 128;
    constexpr char kSub = 26;
    image.append(kBlockBytes - image.size() % kBlockBytes, kSub);
    return image;
}

/// The program's waits, keeping account of what the exchange prescribes: the milliseconds the
/// Delays ask for and the time the busy pauses take (read from the monotonic clock, which costs
/// no system call).
class CountingWaits : public waits::Waits {
public:
    void Delay(std::uint32_t ms) override {
        ++delays;
        askedMs += ms;
        waits_.Delay(ms);
    }
    void uDelay(std::uint32_t n) override {
        const double start = wallSeconds();
        if (busyPauses) {
            waits::busyPause(n);
        } else {
            waits_.uDelay(n);
        }
        pauseSeconds += wallSeconds() - start;
        ++pauses;
    }
    void uDelayAfterWrite(std::uint32_t n, std::int64_t previousWriteNs) override {
        if (busyPauses) {
            uDelay(n);
            return;
        }
        const double start = wallSeconds();
        waits_.uDelayAfterWrite(n, previousWriteNs);
        pauseSeconds += wallSeconds() - start;
        ++pauses;
    }
    std::uint32_t TickCount() override { return waits_.TickCount(); }

    std::uint64_t delays = 0;
    std::uint64_t askedMs = 0;
    std::uint64_t pauses = 0;
    double pauseSeconds = 0;
    /// Pause with the busy count itself, as uDelay did before it slept, to compare the two.
    bool busyPauses = false;

private:
    waits::EventLoopWaits waits_;
};

} // namespace bench
