#include "serial/ComError.h"

#include <cstdio>

namespace serial {

std::string numberedSystemErrorText(int errorNumber) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "System error: %4x", static_cast<unsigned>(errorNumber));
    return buffer;
}

EComError EComError::fromErrno(int errorNumber, std::string deviceName, PortOperation operation) {
    return EComError(systemErrorText(errorNumber), errorNumber, std::move(deviceName), operation);
}

} // namespace serial
