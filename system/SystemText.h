#pragma once

// The system's words for its errors, and on Windows its UTF-16. Per system: SystemTextPosix.cpp,
// SystemTextWin.cpp.

#include <cstdint>
#include <string>
#include <string_view>

namespace sys {

/// What a system's error code means for someone opening or using a port or a file, whatever
/// number the system gives it (an errno on POSIX, a GetLastError or WSAGetLastError code on
/// Windows).
enum class ErrorKind {
    Other,
    AccessDenied,    ///< the user may not open the device
    NoSuchDevice,    ///< nothing by that name
    InUse,           ///< another program holds the device
    NotSerialDevice, ///< it exists, but is no serial port
    DeviceGone,      ///< the device went away while open (a pulled cable)
    ConnectionEnded, ///< the serial server ended the connection
    ConnectionRefused,
    TimedOut,
    Unreachable, ///< no route to the server's host or network
    WouldBlock,  ///< the operation would have had to wait
};

ErrorKind errorKind(std::int32_t code);

/// The system's text for an error number (errno on POSIX, a Windows error code on Windows), or
/// numberedSystemErrorText() when it has none. Safe on any thread: the text is copied out at
/// once, and on POSIX read in the C locale, the same on every machine.
std::string systemErrorText(int errorNumber);

/// "System error: %4x": the text of an error number the system has no text for.
std::string numberedSystemErrorText(int errorNumber);

/// The C library's text for an errno value, as safe on any thread; on POSIX systemErrorText,
/// on Windows the C runtime's own (whose errno values are not Windows error codes).
std::string runtimeErrorText(int errorNumber);

/// Windows only: UTF-8 to UTF-16; invalid sequences become U+FFFD.
std::wstring widen(std::string_view utf8);
/// Windows only: UTF-16 to UTF-8; unpaired surrogates become U+FFFD.
std::string narrow(std::wstring_view utf16);

} // namespace sys
