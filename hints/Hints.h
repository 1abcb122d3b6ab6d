#pragma once

#include "ports/PortInfo.h"

#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace hints {

/// What the user was doing when the error came.
enum class Activity {
    OpeningPort,  ///< choosing and opening the serial device (the window's Apply)
    Upload,       ///< a firmware upload, from the opening of the port to its end
    Calibration,  ///< sending a calibration command
    SettingsFile, ///< reading or writing the settings file
    ImageFile,    ///< loading a firmware image
};

/// What the hints need to know of the program that shows them.
struct FrontEnd {
    /// How the user starts an upload in Rescue mode in this program, completing the sentence
    /// "If the device does not start, use Rescue mode: ...", e.g. "run the upload again with
    /// --rescue, then press the reset switch on the device".
    std::string rescueSteps;
    /// The serial devices present now, as this program lists them to choose from (the window's
    /// port list, the command line's ports), named when a device is missing: a hint that knew
    /// other devices than the list would contradict it.
    std::function<std::vector<ports::PortInfo>()> presentPorts = ports::presentSerialPorts;
    /// How the user opens the port, or makes a new connection to a serial server, for a
    /// command, completing "check that the server is running, then ..." and "The port is not
    /// open yet: ... first.", where more is needed than trying again: the window's port stays
    /// closed until Apply. Empty where each command opens its port itself.
    std::string reconnectSteps{};
    /// Whether the hints about a device begin with a line that names it ("Device: ..."); not
    /// where every line the program prints begins with its device already.
    bool namesDevice = true;
};

/// The lines to show below the error's own message: which device or file failed and what the
/// user can do about it. Empty for errors without advice. Reads the device node's owning group
/// and lists the serial devices present, so it may take a moment on a slow file system.
std::vector<std::string> hintsFor(const std::exception& error, Activity activity,
                                  const FrontEnd& frontEnd);

/// Why the command failed, in a few words that complete "Upload failed: ...": the cause the
/// lines of hintsFor explain, taken from the same error, so that a status line beside the error
/// box never names another one. The error's own message where it has no advice.
std::string causeSummary(const std::exception& error);

/// What to check when no serial device is found at all: the cable, the adapter's driver, the
/// group that may use serial devices.
std::vector<std::string> noSerialDeviceAdvice();

} // namespace hints
