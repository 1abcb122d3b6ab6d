// Ctrl-C, Ctrl-Break, a closed console window, a logoff or a shutdown raise the stop signal;
// Windows runs the handler on a thread of its own, and the waits see the event at once.
#include "cli/Interrupt.h"

#include "waits/StopSignal.h"

#include <windows.h>

namespace cli {

namespace {

waits::StopSignal* gStop = nullptr;
waits::StopSignal* gThen = nullptr;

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

StopOnSignals::StopOnSignals(waits::StopSignal& stop) {
    gStop = &stop;
    ::SetConsoleCtrlHandler(raiseStop, TRUE);
}

StopOnSignals::StopOnSignals(waits::StopSignal& first, waits::StopSignal& then)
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
bool waitForWatchOrStop(ports::PortWatch& /*watch*/, const waits::StopSignal& stop, int timeoutMs) {
    ::WaitForSingleObject(reinterpret_cast<HANDLE>(stop.waitable()),
                          timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs));
    return false;
}

} // namespace cli
