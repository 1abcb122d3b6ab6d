// Systems without a process table to read (macOS, the BSDs): only the program's own terminal
// is recognised; another login's terminal is not.
#include "serial/SessionTerminal.h"

#include <termios.h>
#include <unistd.h>

namespace serial {

bool isSessionTerminal(int fd) {
    return ::isatty(fd) && ::tcgetsid(fd) != -1;
}

} // namespace serial
