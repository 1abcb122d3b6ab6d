// The window's waits, apart from the clock in Waits.cpp: only they run Qt's event loop and make
// a wake alarm, so a program that waits on the clock alone runs no loop and makes no alarm.
#include "waits/Clock.h"
#include "waits/Waits.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace waits {

EventLoopWaits::EventLoopWaits(TickSource tick) : tick_(std::move(tick)) {}

EventLoopWaits::~EventLoopWaits() = default;

void EventLoopWaits::Delay(std::uint32_t ms) {
    const std::uint32_t start = tick_();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    for (;;) {
        if (cancelled_ || interrupted_) {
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
            continue; // making it takes a while: read the counter again before setting it
        }
        const bool armed = alarm_->ringAt(dueInstantNs(ms, elapsed));
        // Without an alarm nothing would end a quiet wait, so it polls instead of sleeping.
        QCoreApplication::processEvents(
            armed ? QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents : QEventLoop::AllEvents);
    }
}

} // namespace waits
