#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace serial {

/// The serial port's error: a message and the operating system's error number,
/// or 0 when the port itself refused the operation.
class EComError : public std::runtime_error {
public:
    EComError(const std::string& message, std::int32_t errorCode)
        : std::runtime_error(message), ErrorCode(errorCode) {}

    /// Builds the error of a failed system call from its errno; call it right after the
    /// failing call, before anything else can overwrite errno.
    static EComError fromErrno(int errorNumber);

    std::int32_t ErrorCode;
};

/// The system's text for an error number, or "System error: %4x" when it has none.
std::string systemErrorText(int errorNumber);

} // namespace serial
