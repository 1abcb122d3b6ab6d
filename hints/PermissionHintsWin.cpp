// Windows: a COM port is refused only while another program has it open, which the port's own
// error already says; an adapter shows in the Device Manager once its driver is loaded.
#include "hints/PermissionHints.h"
#include "text/Translate.h"

namespace hints {

std::vector<std::string> permissionHints(const std::string& /*device*/) {
    return {};
}

std::string permissionSummary(const std::string& /*device*/) {
    return text::translate("Hints", "the system refused access to the device");
}

std::vector<std::string> adapterHints() {
    return {text::translate("Hints", "    the adapter's driver: when it is loaded, the Device "
                                     "Manager lists the adapter under \"Ports (COM & LPT)\" "
                                     "with its COM port.")};
}

} // namespace hints
