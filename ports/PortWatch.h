#pragma once

#include <memory>
#include <string>

namespace ports {

/// Tells that serial devices may have come or gone, at no cost while nothing changes: its file
/// descriptor becomes readable on a change, and the owner waits on it with the rest of its
/// events (the window's event loop, the command line's poll).
class PortWatch {
public:
    virtual ~PortWatch() = default;
    /// Readable when notices are pending.
    virtual int fd() const = 0;
    /// Reads every pending notice; true when any of them may concern a serial device.
    virtual bool drain() = 0;
};

/// Watches the devices of folder (a path ending in "/"): the system's device manager for the
/// system's device folder, where a notice comes once the device is ready for use (its links
/// made, its group set); otherwise, or where no device manager runs, the folder itself and its
/// serial/by-id folder, each followed when it is made later, removed or made anew (until then
/// its nearest parent that exists is watched). Null when the system offers no way to watch; the list then stays as it
/// was made. Per system: PortWatchLinux.cpp, PortWatchOther.cpp.
std::unique_ptr<PortWatch> watchSerialDevices(const std::string& folder);

} // namespace ports
