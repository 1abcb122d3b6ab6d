#pragma once

#include <optional>
#include <string>

namespace app {

/// What the window's command line asks for.
struct Options {
    std::string language; ///< --lang; empty: the system's
    std::string file;     ///< the image to load at start, as given; empty: none
};

/// Reads the command line before any display is opened: --help and --version are answered on
/// standard output, a usage error (also an option neither the window nor Qt knows, or more than
/// one file) in one line on standard error. Returns the exit code when the program ends here.
/// Options of Qt's own (such as -platform) are left to the application object.
std::optional<int> parseCommandLine(int argc, char** argv, Options& options);

} // namespace app
