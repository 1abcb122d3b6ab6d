#include "ports/DefaultPort.h"

namespace ports {

namespace {

// The FTDI adapter delivered with the Doser, as macOS names it.
constexpr char kDoserAdapter[] = "/dev/cu.usbserial-A901S44C";

} // namespace

std::string defaultPort(const std::vector<PortInfo>& /*offered*/) {
    return kDoserAdapter;
}

} // namespace ports
