#pragma once

// The devices that the port options of the commands name: the one stored by the window, or the
// device each port text leads to.

#include "ports/PortChoice.h"

#include <optional>
#include <string>
#include <vector>

namespace cli {

/// The device stored by the window's Settings tab; the file is only read. Says why and gives
/// nothing when none is stored or the file cannot be read.
std::optional<std::string> storedPort();

/// The connection each port text names, in connections; prints why and returns the exit code
/// when one names none (kDone when all do).
int resolvePortTexts(const std::vector<std::string>& texts,
                     std::vector<ports::Connection>& connections);

} // namespace cli
