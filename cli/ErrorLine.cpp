/*
 * Prints one prefixed line to standard error, leaving standard output to the command's own
 * results.
 */
#include "cli/ErrorLine.h"

#include <cstdio>

namespace cli {

void printError(const std::string& text) {
    // text goes in as an argument, not as the format, so a % in a path or a system message prints
    // as it stands.
    std::fprintf(stderr, "zelmflash-cli: %s\n", text.c_str());
}

} // namespace cli
