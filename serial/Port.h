#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace serial {

/// The operations an exchange with the device needs of a serial port. SerialPort implements
/// them over the POSIX terminal interface or Win32, NetPort over a serial server; tests may
/// hand in a scripted device instead. Every operation reports failure by throwing EComError.
///
/// The names of the serial component the exchange was first written against are kept as it
/// spelled them, so that the two read side by side: Active, DeviceName, WriteByte,
/// WriteAnsiString, ReadAnsiString (with SetActive, SetDeviceName and the line's BaudRate,
/// DataBits, Parity, StopBits on SerialPort), and EComError with its ErrorCode. What this
/// program added is written in camelCase, as everywhere else.
class Port {
public:
    virtual ~Port() = default;

    /// True while a device handle is held.
    virtual bool Active() const = 0;
    /// Opens (true) or closes (false) the port; a no-op when it already is in that state.
    virtual void SetActive(bool active) = 0;
    virtual const std::string& DeviceName() const = 0;

    /// Queues one byte for sending; does not wait for its transmission.
    virtual void WriteByte(std::uint8_t value) = 0;
    /// Queues all bytes of the text with one write, adding nothing; an empty text writes nothing.
    virtual void WriteAnsiString(std::string_view bytes) = 0;
    /// The bytes waiting in the input queue right now, possibly none; never waits.
    virtual std::string ReadAnsiString() = 0;
    /// Waits until a byte is in the input queue, or timeoutMs have passed, then returns what
    /// waits as ReadAnsiString does, possibly none. The thread sleeps meanwhile and wakes as
    /// the byte arrives: it is how the fast transfer takes a block's answer the moment it is in.
    virtual std::string readWithin(std::uint32_t timeoutMs) = 0;
    /// Asks the driver to pass each received byte on at once rather than holding it for more
    /// (a USB-serial adapter otherwise waits up to 16 ms). False where the port has no such
    /// request or the driver refuses it; the port works as before either way.
    virtual bool requestLowLatency() { return false; }

    // A device behind a serial server is reached over a connection that can end without any
    // write failing: the server restarts, or turns the client away a moment after accepting it.
    // The defaults are those of a local port, whose writes fail at once when the device is gone.

    /// Before the write that starts an exchange: makes the connection again, once, when the
    /// server has ended it since the last exchange. Throws EComError when that fails, or when
    /// the server ended it with words of its own (it turned this client away).
    virtual void renewIfEnded() {}
    /// How long after a write that the device does not answer the port must stay open before
    /// its bytes count as delivered; 0 when a failed delivery shows in the write itself.
    virtual std::uint32_t deliveryWaitMs() const { return 0; }
    /// Throws EComError when the connection has ended since the last write, so its bytes may
    /// not have reached the device. What was received meanwhile stays for the next read.
    virtual void confirmDelivery() {}
    /// False when the line could not be set to the port's settings, so the device runs at those
    /// of the serial server it is attached to.
    virtual bool lineSettingsApplied() const { return true; }

    /// Marks the open device as carrying an upload, with an advisory lock that every ZelmFlash
    /// upload on the same device respects, in this program or another; other programs may still
    /// open the device. Refuses at once, without waiting, when another upload holds it.
    virtual void lockUpload() = 0;
    /// Releases that lock; nothing happens when it is not held. Closing the port releases it too.
    virtual void unlockUpload() noexcept = 0;
};

/// Holds the port's upload lock for as long as it lives: for an upload, and for the moment a
/// command line is written, which would otherwise land inside another upload's block.
class UploadLock {
public:
    explicit UploadLock(Port& port) : port_(port) { port_.lockUpload(); }
    ~UploadLock() { port_.unlockUpload(); }
    UploadLock(const UploadLock&) = delete;
    UploadLock& operator=(const UploadLock&) = delete;

private:
    Port& port_;
};

} // namespace serial
