#include "serial/ComError.h"

#include "text/Translate.h"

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

EComError EComError::closedPort(std::string deviceName, PortOperation operation) {
    EComError error(text::translate("SerialPort", kClosedPort), 0, std::move(deviceName),
                    operation);
    error.portClosed = true;
    return error;
}

} // namespace serial
