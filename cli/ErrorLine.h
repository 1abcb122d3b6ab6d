#pragma once

#include <string>

namespace cli {

/// "zelmflash-cli: text" on standard error.
void printError(const std::string& text);

} // namespace cli
