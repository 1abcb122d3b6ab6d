/*
 * Sorts errno values into the kinds that callers act on, keeping EACCES and EBUSY apart: a missing
 * right is one thing, a port held by another program is another.
 */
#include "serial/SystemErrors.h"

#include <cerrno>

namespace serial {

ErrorKind errorKind(std::int32_t code) {
    switch (code) {
    case EACCES:
        return ErrorKind::AccessDenied;
    case ENOENT:
        return ErrorKind::NoSuchDevice;
    case EBUSY:
        return ErrorKind::InUse;
    case ENOTTY:
    case EISDIR:
        return ErrorKind::NotSerialDevice;
    case EIO:
    case ENXIO:
    case ENODEV:
        return ErrorKind::DeviceGone;
    case ECONNRESET:
    case EPIPE:
    case ECONNABORTED:
        return ErrorKind::ConnectionEnded;
    case ECONNREFUSED:
        return ErrorKind::ConnectionRefused;
    case ETIMEDOUT:
        return ErrorKind::TimedOut;
    case EHOSTUNREACH:
    case ENETUNREACH:
        return ErrorKind::Unreachable;
    // EAGAIN has this same value on Linux and macOS, so a second label for it would not compile.
    case EWOULDBLOCK:
        return ErrorKind::WouldBlock;
    default:
        return ErrorKind::Other;
    }
}

} // namespace serial
