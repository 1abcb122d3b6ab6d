// Systems without a way to watch their devices here yet: the list stays as it was made.
#include "settings/PortWatch.h"

namespace settings {

std::unique_ptr<PortWatch> watchSerialDevices(const std::string& /*folder*/) {
    return nullptr;
}

} // namespace settings
