#pragma once

#include "ports/PortInfo.h"

#include <string>
#include <vector>

namespace ports {

/// The device used while the settings file names none: the one the window's port box shows,
/// and the one an upload opens until the first Apply. offered: the ports the port box lists.
/// On macOS the name the Doser's own adapter has there, present or not; elsewhere that name
/// cannot exist, so the first port offered, or nothing (empty) when none is. Per system:
/// DefaultPortMac.cpp, DefaultPortOther.cpp.
std::string defaultPort(const std::vector<PortInfo>& offered);

} // namespace ports
