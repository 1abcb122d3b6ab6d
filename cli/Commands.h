#pragma once

// The commands of zelmflash-cli, each declared in its own file beside its work.

#include "cli/Command.h"

#include <memory>

namespace cli {

/// ports: the serial devices present, or the next one plugged in.
std::unique_ptr<Command> portsCommand();
/// upload: one image into the Doser on each device named, all at once.
std::unique_ptr<Command> uploadCommand();
/// station: every Doser that appears on a watched pattern gets the image once per connection.
std::unique_ptr<Command> stationCommand();
/// calibrate: one calibration command line to the Doser.
std::unique_ptr<Command> calibrateCommand();

} // namespace cli
