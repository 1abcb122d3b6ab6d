#pragma once

#include <string>
#include <vector>

namespace hints {

/// What to tell a user whom the system refused a device: on Linux, the group that owns the
/// device and how to join it. Each platform family has its own, chosen by the build; empty
/// where the system has no such advice.
std::vector<std::string> permissionHints(const std::string& device);

} // namespace hints
