#pragma once

#include "sim/PtyDoser.h"

#include <CLI/App.hpp>
#include <string>

namespace sim {

/// Everything the command line of zelmflash-sim sets.
struct ProgramSettings {
    Options device;
    std::string linkPath; ///< empty: no link
    std::string outPath;  ///< empty: uploads are not written
    std::string logPath;  ///< empty: no log file
};

/// Declares the program's options on app; parsing app fills settings.
void addOptions(CLI::App& app, ProgramSettings& settings);

} // namespace sim
