#pragma once

#include "cli/Command.h"

#include <memory>
#include <span>

namespace cli {

/// Reads the command line of zelmflash-cli, whose commands are commands, runs the one it names
/// and returns the program's exit code. Prints the help, the version or what is wrong with the
/// command line instead where it asks for one or is wrong.
int runProgram(int argc, char** argv, std::span<const std::unique_ptr<Command>> commands);

} // namespace cli
