#pragma once

namespace waits {
class StopSignal;
}
namespace ports {
class PortWatch;
}

// Signals and the console's interrupts. Per system: InterruptPosix.cpp, InterruptWin.cpp.

namespace cli {

/// Lets writes to a reader that has gone fail with EPIPE instead of ending the program (POSIX;
/// Windows reports such writes as failures anyway).
void ignoreBrokenPipes();

/// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed terminal or SSH session) raise
/// stop instead of ending the program, so
/// that every upload ends at its next wait, closes its port and reports. The earlier handlers
/// come back when it is destroyed.
class StopOnSignals {
public:
    explicit StopOnSignals(waits::StopSignal& stop);
    /// In two steps: the first signal raises first, every later one then.
    StopOnSignals(waits::StopSignal& first, waits::StopSignal& then);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

/// Waits up to timeoutMs (-1: no limit) for a notice of the watch or for stop; true when the
/// watch spoke of a serial device.
bool waitForWatchOrStop(ports::PortWatch& watch, const waits::StopSignal& stop, int timeoutMs);

} // namespace cli
