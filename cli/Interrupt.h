#pragma once

namespace waits {
class StopSignal;
}
namespace ports {
class PortWatch;
}

// The watch for devices, waited on beside the stop that signals raise (sys::StopOnSignals).

namespace cli {

/// Waits up to timeoutMs (-1: no limit) for a notice of the watch or for stop; true when the
/// watch spoke of a serial device.
bool waitForWatchOrStop(ports::PortWatch& watch, const waits::StopSignal& stop, int timeoutMs);

} // namespace cli
