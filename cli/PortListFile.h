#pragma once

// A port-list file, "@FILE" on the command line: the ports or patterns a fleet is written with,
// one a line. (The devices present are ports/PortList.h's.)

#include <string>
#include <string_view>
#include <vector>

namespace cli {

/// The ports a list text names, one a line: "#" starts a comment, blank lines are skipped and
/// white space around a port is dropped; a leading UTF-8 byte-order mark is no part of the first.
std::vector<std::string> portsInList(std::string_view text);

/// Replaces each "@FILE" among ports by the ports FILE lists, in place and in order, for fleets
/// too large to name on the command line. False, having said on standard error which file and
/// why, when a list cannot be read or names no port.
bool expandPortLists(std::vector<std::string>& ports);

} // namespace cli
