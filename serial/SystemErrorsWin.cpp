#include "serial/SystemErrors.h"

#include <winsock2.h>
#include <windows.h>

namespace serial {

// Windows opens a COM port for one program at a time and tells the next one "Access is
// denied": that program is in the way, not the user's rights.
ErrorKind errorKind(std::int32_t code) {
    switch (code) {
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_BUSY:
        return ErrorKind::InUse;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return ErrorKind::NoSuchDevice;
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_INVALID_HANDLE:
        return ErrorKind::NotSerialDevice;
    case ERROR_BAD_COMMAND:
    case ERROR_DEVICE_NOT_CONNECTED:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_GEN_FAILURE:
    case ERROR_OPERATION_ABORTED:
        return ErrorKind::DeviceGone;
    case WSAECONNRESET:
    case WSAECONNABORTED:
    case WSAESHUTDOWN:
        return ErrorKind::ConnectionEnded;
    case WSAECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case WSAETIMEDOUT:
    case ERROR_TIMEOUT:
        return ErrorKind::TimedOut;
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
        return ErrorKind::Unreachable;
    case WSAEWOULDBLOCK:
        return ErrorKind::WouldBlock;
    default:
        return ErrorKind::Other;
    }
}

} // namespace serial
