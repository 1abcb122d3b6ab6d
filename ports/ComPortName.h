#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ports {

/// The COM port a text names in any of the spellings Windows users meet, as "COM7": "COM7" in
/// any case, with the colon of the old device names ("COM7:"), as a device path ("\\.\COM7",
/// "\\?\COM7"), or as the Device Manager shows the port ("USB Serial Port (COM7)"). Blanks
/// around the text do not count. Nothing for any other text, nor for COM0, a number with a
/// leading zero or one above 256, which name no COM port. Looks at nothing but its argument.
std::optional<std::string> comPortName(std::string_view text);

} // namespace ports
