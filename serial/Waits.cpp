#include "serial/Waits.h"

#include "serial/WakeAlarm.h"

#include <QCoreApplication>
#include <QEventLoop>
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

EventLoopWaits::EventLoopWaits(TickSource tick) : tick_(std::move(tick)) {}

EventLoopWaits::~EventLoopWaits() = default;

void EventLoopWaits::Delay(std::uint32_t ms) {
    const std::uint32_t start = tick_();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        if (cancelled_) {
            throw WaitCancelled();
        }
        const std::uint32_t elapsed = tick_() - start; // unsigned: survives the wrap-around
        if (elapsed >= ms) {
            return;
        }
        // Sleep until the next event or the instant the tick counter reaches its goal,
        // whichever comes first, instead of spinning.
        if (!alarm_) {
            alarm_ = makeWakeAlarm();
        }
        const bool armed = alarm_->ringAt(dueInstantNs(ms, elapsed));
        // Without an alarm nothing would end a quiet wait, so it polls instead of sleeping.
        QCoreApplication::processEvents(
            armed ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    }
}

} // namespace serial
