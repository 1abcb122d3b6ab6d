// Systems other than Linux give a refused device no advice of their own: on macOS the serial
// devices are open to every user, so a refusal has no group to join.
#include "hints/PermissionHints.h"

namespace hints {

std::vector<std::string> permissionHints(const std::string& /*device*/) {
    return {};
}

} // namespace hints
