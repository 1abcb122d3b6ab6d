// POSIX systems other than Linux (macOS, the BSDs).
#include "serial/TerminalDevice.h"

#include <termios.h>
#include <unistd.h>

namespace serial {

// Without a process table to read, only the program's own terminal is recognised; another
// login's terminal is not.
bool isSessionTerminal(int fd) {
    return ::isatty(fd) && ::tcgetsid(fd) != -1;
}

// macOS gives an application no such request; its drivers choose their latency.
bool askLowLatency(std::intptr_t /*handle*/) {
    return false;
}

} // namespace serial
