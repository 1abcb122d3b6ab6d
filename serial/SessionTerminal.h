#pragma once

namespace serial {

/// Whether the terminal open as fd is the controlling terminal of a session: the user's own
/// (also when named as /dev/tty), another login's, or a serial console with a login on it. Such
/// a terminal is no Doser, and raw line settings would leave its session without echo or
/// Ctrl-C. False for anything that is not a terminal. Per system: SessionTerminalLinux.cpp
/// (the process table), SessionTerminalPosix.cpp.
bool isSessionTerminal(int fd);

} // namespace serial
