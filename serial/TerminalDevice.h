#pragma once

#include <cstdint>

// What the system tells of a serial device beyond its line settings: whether a session lives on
// it, and whether its driver passes each byte on at once. Per system: TerminalDeviceLinux.cpp
// (the process table, TIOCSSERIAL), TerminalDevicePosix.cpp (macOS and other POSIX systems),
// TerminalDeviceOther.cpp (Windows).
namespace serial {

/// Whether the terminal open as fd is the controlling terminal of a session: the user's own
/// (also when named as /dev/tty), another login's, or a serial console with a login on it. Such
/// a terminal is no Doser, and raw line settings would leave its session without echo or
/// Ctrl-C. False for anything that is not a terminal. Linux reads the process table; other
/// POSIX systems recognise only the program's own terminal. Windows has no terminals of this
/// kind: false.
bool isSessionTerminal(int fd);

/// Asks the driver of the serial device open as handle (a file descriptor on POSIX) to pass
/// each received byte on at once instead of gathering more first: the drivers of USB-serial
/// adapters otherwise hold a byte up to 16 ms, a tenth of a block's time. True when the driver
/// took the request; a pseudo-terminal, a driver that has no such setting, or a system without
/// one (any but Linux) gives false, and the device works as before.
bool askLowLatency(std::intptr_t handle);

} // namespace serial
