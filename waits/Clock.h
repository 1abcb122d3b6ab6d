#pragma once

#include <cstdint>
#include <memory>

// How the waits meet an instant of monotonicNs() on each system: the pause that sleeps to it,
// and the alarm that wakes the window's event loop at it. Per system: ClockLinux.cpp (an
// absolute sleep, a timerfd), ClockPosix.cpp (macOS: a relative sleep, a thread and a pipe),
// ClockWin.cpp (the system floor's precise waitable timer, system/WakeWin.h).
namespace waits {

/// Sleeps until instantNs of the monotonic clock, to a few microseconds where the system allows:
/// the pause between data bytes is a tenth of a millisecond.
void pauseUntil(std::int64_t instantNs);

/// Wakes the Qt event loop of the thread that made it at an instant of monotonicNs(), to the
/// microsecond: a QTimer counts whole milliseconds from the moment it starts, which would add up
/// to a tick to every wait.
class WakeAlarm {
public:
    virtual ~WakeAlarm() = default;
    /// Sets the instant, replacing any earlier one; an instant already past rings at once.
    /// Returns false when no alarm could be set, so that the caller polls instead of sleeping.
    virtual bool ringAt(std::int64_t instantNs) = 0;
};

/// The alarm of this platform; make it in the thread whose event loop it wakes.
std::unique_ptr<WakeAlarm> makeWakeAlarm();

} // namespace waits
