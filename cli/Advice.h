#pragma once

#include "hints/Hints.h"

#include <exception>
#include <string>
#include <vector>

namespace cli {

/// How Rescue mode is reached from the command line; completes "use Rescue mode: ...".
inline constexpr char kRescueSteps[] =
    "run the upload again with --rescue, then press the reset switch on the device";

/// What a person needs beyond an error's own text, in this program's words: the lines the
/// window's error box shows below the text. Every line the program prints already begins with
/// the device, so no line names it again.
std::vector<std::string> adviceFor(const std::exception& error, hints::Activity activity);

} // namespace cli
