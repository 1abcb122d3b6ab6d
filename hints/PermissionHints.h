#pragma once

#include <string>
#include <vector>

namespace hints {

/// What to tell a user whom the system refused a device: on Linux, the group that owns the
/// device and how to join it; empty where the system has no such advice. Per system:
/// PermissionHintsLinux.cpp, PermissionHintsPosix.cpp, PermissionHintsWin.cpp.
std::vector<std::string> permissionHints(const std::string& device);

/// The refusal in a few words, for a status line beside the error box: on Linux the group to
/// join, elsewhere that the system refused the device.
std::string permissionSummary(const std::string& device);

/// What to add when another program holds device: on Windows, which gives a COM port to one
/// program at a time, the programs that may hold it, the ZelmFlash window among them; empty
/// where the system has nothing to add.
std::vector<std::string> inUseHints(const std::string& device);

/// What to check when no serial device is present, after the cable: where the system shows an
/// adapter once its driver is loaded, and on Linux the group its users must be in.
std::vector<std::string> adapterHints();

} // namespace hints
