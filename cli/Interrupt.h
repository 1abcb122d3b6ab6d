#pragma once

namespace serial {
class StopSignal;
}

namespace cli {

/// Lets writes to a reader that has gone fail with EPIPE instead of ending the program.
void ignoreBrokenPipes();

/// While it lives, Ctrl-C (SIGINT), SIGTERM and SIGHUP (a closed terminal or SSH session) raise
/// stop instead of ending the program, so
/// that every upload ends at its next wait, closes its port and reports. The earlier handlers
/// come back when it is destroyed.
class StopOnSignals {
public:
    explicit StopOnSignals(serial::StopSignal& stop);
    ~StopOnSignals();
    StopOnSignals(const StopOnSignals&) = delete;
    StopOnSignals& operator=(const StopOnSignals&) = delete;
};

} // namespace cli
