/*
 * Builds the EComError of a failed system call, with the system's text and number, and that of a
 * closed port, with a translated message and number 0.
 */
#include "serial/ComError.h"

#include "system/SystemText.h"
#include "text/Translate.h"

#include <QtGlobal>

namespace serial {

// The macro only marks the text for translation; the lookup happens when an error is built.
const char* const kClosedPort =
    QT_TRANSLATE_NOOP("SerialPort", "Can't perform this operation on a closed port");
const char* const kOpenPort =
    QT_TRANSLATE_NOOP("SerialPort", "Can't perform this operation on an open port");

EComError EComError::fromErrno(int errorNumber, std::string deviceName, PortOperation operation) {
    return EComError(sys::systemErrorText(errorNumber), errorNumber, std::move(deviceName),
                     operation);
}

EComError EComError::closedPort(std::string deviceName, PortOperation operation) {
    EComError error(text::translate("SerialPort", kClosedPort), 0, std::move(deviceName),
                    operation);
    error.portClosed = true;
    return error;
}

} // namespace serial
