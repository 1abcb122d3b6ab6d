// Windows: a COM port is refused ("Access is denied") only while another program has it open, so
// the advice names the programs that may, the ZelmFlash window among them: it keeps its port
// open from Apply or an upload until it is closed. An adapter shows in the Device Manager once
// its driver is loaded.
#include "hints/PermissionHints.h"
#include "text/Translate.h"

namespace hints {

std::vector<std::string> permissionHints(const std::string& /*device*/) {
    return {};
}

std::string permissionSummary(const std::string& /*device*/) {
    return text::translate("Hints", "the system refused access to the device");
}

std::vector<std::string> inUseHints(const std::string& device) {
    return {text::fill(text::translate("Hints",
                                       "Windows lets one program at a time open %1. It may be "
                                       "held by a terminal program, the Arduino IDE, another "
                                       "zelmflash-cli, or the ZelmFlash window, which keeps its "
                                       "port open after Apply and after an upload until the "
                                       "window is closed: close that program, or the window, "
                                       "and try again."),
                       {device})};
}

std::vector<std::string> adapterHints() {
    return {text::translate("Hints", "    the adapter's driver: when it is loaded, the Device "
                                     "Manager lists the adapter under \"Ports (COM & LPT)\" "
                                     "with its COM port.")};
}

} // namespace hints
