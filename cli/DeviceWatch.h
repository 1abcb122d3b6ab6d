#pragma once

// What a production line asks of the system: notice of devices that come and go, and what tells
// one connection of a device from the next. Per system: DeviceWatchPosix.cpp, DeviceWatchWin.cpp
// and ConnectionKeyLinux.cpp, ConnectionKeyPosix.cpp, ConnectionKeyWin.cpp.

#include <memory>
#include <string>
#include <vector>

namespace waits {
class StopSignal;
}

namespace cli {

/// Wakes its owner when devices may have come or gone in the watched folders, or when another
/// thread asks it to look again.
class DeviceWatch {
public:
    /// folders: paths ending in "/". Where the system gives no notice of them, the watch looks
    /// again every second instead.
    explicit DeviceWatch(const std::vector<std::string>& folders);
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    /// Ends the wait in hand, or the next one, at once; from any thread.
    void wake();
    /// Waits until the folders may have changed (a burst of notices is let pass first, so that
    /// a device is looked at once its links are made), wake() was called, or stop is raised.
    void wait(const waits::StopSignal& stop);

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

/// What tells this connection of the device at path from the next one: what only a plug makes
/// anew, the node path leads to, the USB device behind it where the system tells, else the
/// entry itself; never what changes while the device stays (its mode, owner, change time).
/// Empty when path leads to no character device.
std::string connectionKey(const std::string& path);

} // namespace cli
