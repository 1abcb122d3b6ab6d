// Windows: a port's name is all that tells its connections apart.
#include "cli/DeviceWatch.h"

#include "ports/PortList.h"

namespace cli {

std::string connectionKey(const std::string& path) {
    return ports::isSerialDeviceNode(path) ? ports::deviceNodeOf(path) : std::string();
}

} // namespace cli
