#pragma once

namespace cli {

/// How a run ended, for scripts to branch on. Several devices end with the highest code among
/// them; codes 4 and 64 end a run before any device is touched.
enum ExitCode : int {
    kDone = 0,            ///< the command did its work: listed the devices, sent the line
    kUpdated = 0,         ///< every device updated
    kNotAcknowledged = 1, ///< a block was not acknowledged
    kOutputFailed = 1,    ///< ports, --help, --version: standard output could not be written
    kNoBootLoader = 2,    ///< no NAK from the boot loader, or the wake timeout passed
    kPortError = 3,       ///< the serial device failed
    kImageError = 4,      ///< the image could not be loaded
    kUsage = 64,          ///< the command line was wrong
    kInterrupted = 130,   ///< Ctrl-C, SIGTERM or SIGHUP
};

} // namespace cli
