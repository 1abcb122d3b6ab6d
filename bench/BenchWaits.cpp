// Prints what the waits cost: CPU time of a sleeping Delay against a spinning wait, the
// overshoot of short Delays, and the time of one uDelay(500).
#include "waits/Waits.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

double cpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wallMs(const std::function<void()>& action) {
    const auto start = std::chrono::steady_clock::now();
    action();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

// The wait as it would be without sleeping: process events until the time is up.
void spinningDelay(std::uint32_t ms) {
    const std::uint32_t start = waits::tickCount();
    do {
        QCoreApplication::processEvents();
    } while (waits::tickCount() - start < ms);
}

void reportCpu(const char* label, const std::function<void()>& wait) {
    const double cpuBefore = cpuSeconds();
    const double wall = wallMs(wait);
    std::printf("%-28s wall %7.1f ms   cpu %7.1f ms\n", label, wall,
                (cpuSeconds() - cpuBefore) * 1000.0);
}

void reportOvershoot(waits::EventLoopWaits& waits, std::uint32_t ms, int runs) {
    std::vector<double> overshoot;
    for (int i = 0; i < runs; ++i) {
        overshoot.push_back(wallMs([&] { waits.Delay(ms); }) - ms);
    }
    std::sort(overshoot.begin(), overshoot.end());
    std::printf("Delay(%3u) overshoot        median %5.2f ms   max %5.2f ms   (%d runs)\n", ms,
                overshoot[overshoot.size() / 2], overshoot.back(), runs);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    waits::EventLoopWaits waits;

    reportCpu("Delay(1000)", [&] { waits.Delay(1000); });
    reportCpu("spinning wait of 1000 ms", [] { spinningDelay(1000); });
    reportOvershoot(waits, 10, 50);
    reportOvershoot(waits, 100, 10);

    const int runs = 2000;
    const double total = wallMs([&] {
        for (int i = 0; i < runs; ++i) {
            waits.uDelay(500);
        }
    });
    std::printf("uDelay(500)                 %.3f ms each   (%d runs)\n", total / runs, runs);
    return 0;
}
