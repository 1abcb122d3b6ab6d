// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown raise the stop signal;
// Windows runs the handler on a thread of its own, and the waits see the event at once.
#include "cli/Interrupt.h"

#include "serial/ClockWaits.h"

#include <windows.h>

namespace cli {

namespace {

serial::StopSignal* gStop = nullptr;
serial::StopSignal* gThen = nullptr;

BOOL WINAPI raiseStop(DWORD /*event*/) {
    if (gThen != nullptr && gStop->raised()) {
        gThen->raise();
    } else {
        gStop->raise();
    }
    return TRUE; // handled: the program ends on its own once the uploads have stopped
}

} // namespace

void ignoreBrokenPipes() {
    // A write to a closed pipe fails with an error here; nothing ends the program.
}

StopOnSignals::StopOnSignals(serial::StopSignal& stop) {
    gStop = &stop;
    ::SetConsoleCtrlHandler(raiseStop, TRUE);
}

StopOnSignals::StopOnSignals(serial::StopSignal& first, serial::StopSignal& then)
    : StopOnSignals(first) {
    gThen = &then;
}

StopOnSignals::~StopOnSignals() {
    ::SetConsoleCtrlHandler(raiseStop, FALSE);
    gStop = nullptr;
    gThen = nullptr;
}

// No system here tells of ports that come and go yet, so no watch reaches this: it waits for
// the stop alone.
bool waitForWatchOrStop(settings::PortWatch& /*watch*/, const serial::StopSignal& stop,
                        int timeoutMs) {
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(stop.waitable()),
                          timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return false;
}

} // namespace cli
