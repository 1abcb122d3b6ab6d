#pragma once

// Devices that come and go, and what tells one connection of a device from the next. Per
// system: DeviceWatchLinux.cpp (udev, inotify), DeviceWatchPosix.cpp (other POSIX systems: a
// look every second), DeviceWatchWin.cpp (the registry's list of serial ports); the rest is
// DeviceWatch.cpp's, the same everywhere.

#include "ports/PortInfo.h"
#include "system/Wake.h"
#include "waits/StopSignal.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace ports {

/// A device's notices come in a burst, and its by-id links a moment after its node: devices
/// are looked at once the notices have paused this long.
inline constexpr int kSettleMs = 250;
/// Where the system gives no notice, devices are looked at again this often.
inline constexpr int kLookAgainMs = 1000;

/// Tells its owner when serial devices may have come or gone in the watched folders, at no cost
/// while nothing changes: the system's device manager for the system's device folder (a notice
/// comes once the device is ready for use, its links made, its group set); otherwise the folder
/// itself and its serial/by-id folder, each followed when it is made later, removed or made anew
/// (until then its nearest parent that exists is watched); on Windows the system's list of
/// serial ports, whatever the folders. Where the system gives no notice, a wait ends every
/// kLookAgainMs instead, so that its owner looks again.
class DeviceWatch {
public:
    /// folders: paths ending in "/".
    explicit DeviceWatch(const std::vector<std::string>& folders);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    /// Whether some folder gives no notice, so that each wait ends after kLookAgainMs.
    bool polls() const;
    /// Ends the wait in hand, or the next one, at once; from any thread.
    void wake();
    /// Waits until devices may have come or gone (true; a burst of notices is let pass first,
    /// and where the watch polls after kLookAgainMs), wake() was called or stop was raised
    /// (false). A wake during the settling waits for its end.
    bool wait(const waits::StopSignal& stop);

private:
    enum class Awoken { Notice, Ended, Timeout };
    /// Waits up to timeoutMs (-1: without end) for a notice that may concern a serial device,
    /// read at once, or for one of the stop signals' waitables to become ready. Per system.
    Awoken awaitNotice(std::initializer_list<std::intptr_t> ends, int timeoutMs);

    struct Notices; ///< the system's sources of notices
    std::unique_ptr<Notices> notices_;
    /// Raised by wake(), cleared by the wait it ends.
    sys::Wake wake_;
};

/// A watch followed on a thread of its own, for an owner that waits on an event loop (the
/// window): changed is called on that thread each time the watch's wait says devices may have
/// come or gone. The destructor ends the thread.
class DeviceFollower {
public:
    DeviceFollower(const std::vector<std::string>& folders, std::function<void()> changed);
    ~DeviceFollower();
    DeviceFollower(const DeviceFollower&) = delete;
    DeviceFollower& operator=(const DeviceFollower&) = delete;

private:
    waits::StopSignal stop_;
    DeviceWatch watch_;
    std::thread thread_;
};

/// The ports that come from now on, once one has: those listPresent gives after a wait of the
/// watch that it did not give before, each device once. A device pulled out and plugged in again
/// is new again. Empty when stop was raised first.
std::vector<PortInfo> portsToCome(DeviceWatch& watch, const waits::StopSignal& stop,
                                  const std::function<std::vector<PortInfo>()>& listPresent);

/// What tells this connection of the device at path from the next one: what only a plug makes
/// anew, the node path leads to, the USB device behind it where the system tells, else the
/// entry itself; never what changes while the device stays (its mode, owner, change time).
/// Empty when path leads to no serial device node.
std::string connectionKey(const std::string& path);

} // namespace ports
