// Systems without a way to watch their devices here yet: the list stays as it was made.
#include "ports/PortWatch.h"

namespace ports {

std::unique_ptr<PortWatch> watchSerialDevices(const std::string& /*folder*/) {
    return nullptr;
}

} // namespace ports
