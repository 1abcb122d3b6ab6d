/*
 * Collects the hint lines for an error, worded with this program's rescue steps, and drops those
 * starting "Device: ".
 */
#include "cli/Advice.h"

#include <algorithm>

namespace cli {

std::vector<std::string> adviceFor(const std::exception& error, hints::Activity activity) {
    std::vector<std::string> lines = hints::hintsFor(error, activity, {kRescueSteps});
    std::erase_if(lines, [](const std::string& line) { return line.starts_with("Device: "); });
    return lines;
}

} // namespace cli
