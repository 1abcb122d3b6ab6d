#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace serial {

/// What the port was doing when an error came, so that a front end can tell the user what to do.
enum class PortOperation {
    Unknown,
    Open,  ///< opening the device, discarding its queues, setting up the line
    Close, ///< closing the device
    Setup, ///< setting the line again on an open port, or renaming an open port
    Read,
    Write,
    Lock,    ///< taking the upload's lock on the device
    Resolve, ///< looking up the host name of a serial server
};

/// How a serial server refused this program's connection, when it did.
enum class ServerRefusal {
    None,
    /// It ended the connection before the device said anything, as ser2net does when its
    /// device is taken or missing: nothing that was written reached the device.
    TurnedAway,
    /// An rfc2217:// text names a port that speaks no Telnet (a raw one).
    RawPort,
    /// A socket:// text names a port that speaks Telnet (an RFC 2217 one).
    TelnetPort,
};

/// The serial port's error: a message and the operating system's error number,
/// or 0 when the port itself refused the operation. The port also names the device and the
/// operation that failed; the message stays the system's own text.
class EComError : public std::runtime_error {
public:
    EComError(const std::string& message, std::int32_t errorCode, std::string device = {},
              PortOperation failedOperation = PortOperation::Unknown)
        : std::runtime_error(message), ErrorCode(errorCode), deviceName(std::move(device)),
          operation(failedOperation) {}

    /// Builds the error of a failed system call from its errno; call it right after the
    /// failing call, before anything else can overwrite errno.
    static EComError fromErrno(int errorNumber, std::string deviceName = {},
                               PortOperation operation = PortOperation::Unknown);

    /// The port's refusal of an operation while it is closed (kClosedPort, ErrorCode 0): the
    /// device was not touched, and the user only has to open the port first.
    static EComError closedPort(std::string deviceName, PortOperation operation);

    std::int32_t ErrorCode;
    /// The device path the port was set to; empty when not known.
    std::string deviceName;
    PortOperation operation;
    ServerRefusal refusal = ServerRefusal::None;
    /// What the serial server said as it ended the connection, as one printable line; empty
    /// when it said nothing.
    std::string serverText;
    /// Set only by closedPort(): the port was closed, so a front end can say how to open it
    /// without reading the message, which is translated.
    bool portClosed = false;
};

/// What a port says when asked to read or write while closed; in English, to be translated in
/// the context "SerialPort".
extern const char* const kClosedPort;
/// What a port says when renamed while open; in English, as kClosedPort.
extern const char* const kOpenPort;

} // namespace serial
