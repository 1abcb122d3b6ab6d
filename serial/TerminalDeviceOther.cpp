// Windows, whose serial devices are no terminals of a session and take no latency request.
#include "serial/TerminalDevice.h"

namespace serial {

// A COM port carries no login's session: the Windows port never asks.
bool isSessionTerminal(int /*fd*/) {
    return false;
}

// Windows gives an application no such request; its drivers choose their latency.
bool askLowLatency(std::intptr_t /*handle*/) {
    return false;
}

} // namespace serial
