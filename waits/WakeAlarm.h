#pragma once

#include <cstdint>
#include <memory>

namespace waits {

/// Wakes the Qt event loop of the thread that made it at an instant of monotonicNs(), to the
/// microsecond: a QTimer counts whole milliseconds from the moment it starts, which would add up
/// to a tick to every wait. Per system: WakeAlarmLinux.cpp, WakeAlarmPosix.cpp, WakeAlarmWin.cpp.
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
