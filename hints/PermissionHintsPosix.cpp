// macOS and the other POSIX systems: serial devices are open to every user, so a refusal has no
// group to join, and an adapter shows as a cu.* device once its driver is loaded.
#include "hints/PermissionHints.h"
#include "text/Translate.h"

namespace hints {

std::vector<std::string> permissionHints(const std::string& /*device*/) {
    return {};
}

std::string permissionSummary(const std::string& /*device*/) {
    return text::translate("Hints", "the system refused access to the device");
}

std::vector<std::string> inUseHints(const std::string& /*device*/) {
    return {}; // no program here holds a device but by asking for it alone, as any may
}

std::vector<std::string> adapterHints() {
    return {text::translate("Hints", "    the adapter's driver: when it is loaded, the adapter "
                                     "appears as /dev/cu.usbserial-* or /dev/cu.usbmodem*.")};
}

} // namespace hints
