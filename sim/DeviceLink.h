#pragma once

#include <string>
#include <sys/stat.h>

namespace sim {

/// A symbolic link to the device that lives as long as this object. Only a link of the
/// simulator's kind is replaced: one that leads nowhere (a killed run left it behind) or one to
/// a pseudo-terminal; anything else at that place, a file, a folder or a link to anything else,
/// is the user's or the system's and is refused. Throws std::system_error or
/// std::runtime_error when the link cannot be made.
class DeviceLink {
public:
    DeviceLink(std::string path, std::string target);
    ~DeviceLink(); // removes the link, unless it has been pointed elsewhere meanwhile
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    /// Why a link may not be made at path, or empty when it may.
    static std::string refusal(const std::string& path);

private:
    std::string path_;
    std::string target_;
};

/// Whether the device node described by status is the terminal side of a pseudo-terminal.
/// Per system: DeviceLinkLinux.cpp, DeviceLinkOther.cpp.
bool isPseudoTerminal(const struct stat& status);

} // namespace sim
