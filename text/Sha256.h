#pragma once

#include <string>
#include <string_view>

namespace text {

/// The SHA-256 of bytes as 64 lower-case hex digits, as sha256sum prints it: the one hash of the
/// program, its command line and the simulator.
std::string sha256Hex(std::string_view bytes);

} // namespace text
