#include "serial/ComError.h"

#include <cstdio>
#include <cstring>

namespace serial {

std::string systemErrorText(int errorNumber) {
    // strerrordesc_np, unlike strerror, says when the system has no text for a number.
    if (const char* text = strerrordesc_np(errorNumber)) {
        return text;
    }
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "System error: %4x", static_cast<unsigned>(errorNumber));
    return buffer;
}

EComError EComError::fromErrno(int errorNumber, std::string deviceName, PortOperation operation) {
    return EComError(systemErrorText(errorNumber), errorNumber, std::move(deviceName), operation);
}

} // namespace serial
