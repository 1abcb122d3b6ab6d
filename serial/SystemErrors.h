#pragma once

#include <cstdint>

namespace serial {

/// What a system's error code means for someone opening or using a port, whatever number the
/// system gives it (an errno on POSIX, a GetLastError or WSAGetLastError code on Windows).
/// errorKind is per system: SystemErrorsPosix.cpp, SystemErrorsWin.cpp.
enum class ErrorKind {
    Other,
    AccessDenied,     ///< the user may not open the device
    NoSuchDevice,     ///< nothing by that name
    InUse,            ///< another program holds the device
    NotSerialDevice,  ///< it exists, but is no serial port
    DeviceGone,       ///< the device went away while open (a pulled cable)
    ConnectionEnded,  ///< the serial server ended the connection
    ConnectionRefused,
    TimedOut,
    Unreachable,      ///< no route to the server's host or network
    WouldBlock,       ///< the operation would have had to wait
};

ErrorKind errorKind(std::int32_t code);

} // namespace serial
