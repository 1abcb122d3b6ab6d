/*
 * Passes an error to the shared hints with this program's wording.
 */
#include "cli/Advice.h"

namespace cli {

std::vector<std::string> adviceFor(const std::exception& error, hints::Activity activity) {
    return hints::hintsFor(error, activity, {.rescueSteps = kRescueSteps, .namesDevice = false});
}

} // namespace cli
