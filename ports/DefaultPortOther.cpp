#include "ports/DefaultPort.h"

namespace ports {

// The adapter's macOS name would only fail here; a device that is present is the likeliest
// guess, and with none the box stays empty rather than naming one that is not there.
std::string defaultPort(const std::vector<PortInfo>& offered) {
    return offered.empty() ? std::string() : offered.front().path;
}

} // namespace ports
