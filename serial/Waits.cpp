#include "serial/Waits.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <climits>
#include <ctime>

namespace serial {

std::uint32_t tickCount() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    const auto ms = static_cast<std::uint64_t>(now.tv_sec) * 1000u +
                    static_cast<std::uint64_t>(now.tv_nsec) / 1000000u;
    return static_cast<std::uint32_t>(ms); // modulo 2^32 by design: Delay compares differences
}

void busyPause(std::uint32_t n) {
    for (std::uint32_t outer = 0; outer < n; ++outer) {
        for (std::uint32_t inner = n; inner > 0; --inner) {
            // Tells the optimiser the counter may change here, so the countdown is kept.
            asm volatile("" : "+r"(inner));
        }
    }
}

void EventLoopWaits::Delay(std::uint32_t ms) {
    const std::uint32_t start = tick_();
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);

    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        if (cancelled_) {
            throw WaitCancelled();
        }
        const std::uint32_t elapsed = tick_() - start; // unsigned: survives the wrap-around
        if (elapsed >= ms) {
            return;
        }
        // Sleep until the next event or the deadline, whichever comes first, instead of
        // spinning: the timer is the event that ends an otherwise quiet wait.
        const std::uint32_t remaining = ms - elapsed;
        deadline.start(static_cast<int>(remaining > INT_MAX ? INT_MAX : remaining));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

} // namespace serial
