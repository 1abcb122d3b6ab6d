#pragma once

// What the Windows port hands the driver, a serial line's description (a DCB) and the read
// timeouts, declared apart from the port so that they can be checked without a device: wine's
// COM ports accept any line settings and pace nothing, so a wrong rate would never show there.
// Built in SerialPortWin.cpp.

#include "serial/LineSettings.h"

#include <cstdint>
#include <windows.h>

namespace serial {

/// Sets line on dcb as the POSIX port sets its terminal: binary, 8-bit transparent, no parity
/// check, no flow control of any kind (neither RTS/CTS, DTR/DSR nor XON/XOFF), errors not
/// aborting reads and writes, DTR and RTS on. Fields a line does not name stay as the driver
/// had them.
void applyLine(DCB& dcb, const LineSettings& line);

/// The timeouts of a port whose reads never wait: a read returns at once with what has
/// arrived, possibly nothing. Writes have no timeout: one byte at a time is taken at once.
COMMTIMEOUTS nonWaitingTimeouts();

/// The timeouts of one read that waits for the first byte: it returns at once with what has
/// arrived, or as soon as a byte arrives, or with nothing after timeoutMs (at least 1 ms).
COMMTIMEOUTS firstByteTimeouts(std::uint32_t timeoutMs);

} // namespace serial
