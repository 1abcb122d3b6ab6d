#pragma once

#include <string>

namespace sim {

/// A symbolic link to the device that lives as long as this object. A symbolic link already at
/// that place (one a killed run left behind) is replaced in one step; anything else there is
/// refused. Throws std::system_error or std::runtime_error when the link cannot be made.
class DeviceLink {
public:
    DeviceLink(std::string path, std::string target);
    ~DeviceLink(); // removes the link, unless it has been pointed elsewhere meanwhile
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

private:
    std::string path_;
    std::string target_;
};

} // namespace sim
