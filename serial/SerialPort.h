#pragma once

#include "serial/ComError.h"
#include "serial/LineSettings.h"
#include "serial/Port.h"

#include <cstdint>
#include <string>

namespace serial {

/// A serial device: a device node driven through the POSIX terminal interface, or a Windows
/// COM port. Opened raw and 8-bit transparent, without flow control, without restoring earlier
/// settings on close (the device and other tools rely on that). An open discards what waits in
/// the device's queues, unless a ZelmFlash upload holds it. Reads and writes never wait. Every
/// failure throws EComError.
///
/// POSIX does not claim exclusive use, so the upload lock is an flock every ZelmFlash program
/// respects; Windows opens a COM port for one program at a time, so there the open itself is
/// the lock. Per system: SerialPortPosix.cpp, SerialPortWin.cpp (with SerialPortWin.h, the line
/// settings it hands the driver).
class SerialPort : public Port {
public:
    SerialPort() = default;
    ~SerialPort() override; // closes an open port and ignores a failing close
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    bool Active() const override { return handle_ != kNoHandle; }
    void SetActive(bool active) override;

    const std::string& DeviceName() const override { return deviceName_; }
    /// On an open port only the current name is accepted; another one throws.
    void SetDeviceName(const std::string& name);

    BaudRate baudRate() const { return baudRate_; }
    DataBits dataBits() const { return dataBits_; }
    Parity parity() const { return parity_; }
    StopBits stopBits() const { return stopBits_; }
    /// The line settings are applied again at once when the port is open.
    void SetBaudRate(BaudRate value);
    void SetDataBits(DataBits value);
    void SetParity(Parity value);
    void SetStopBits(StopBits value);

    void WriteByte(std::uint8_t value) override;
    void WriteAnsiString(std::string_view bytes) override;
    std::string ReadAnsiString() override;
    /// POSIX: poll() on the device; Windows: one ReadFile with timeouts that return at the
    /// first byte. A device that hangs up meanwhile throws EComError, as a write to it would.
    std::string readWithin(std::uint32_t timeoutMs) override;
    /// Linux: ASYNC_LOW_LATENCY through TIOCSSERIAL, which the drivers of USB-serial adapters
    /// take; elsewhere, and for a pseudo-terminal, false (TerminalDevice.h).
    bool requestLowLatency() override;

    /// flock(LOCK_EX | LOCK_NB) on the open device; another holder gives EComError
    /// "Another ZelmFlash upload is using <device>". On Windows the open holds the port alone.
    void lockUpload() override;
    void unlockUpload() noexcept override;

private:
    void open();
    void refuseSessionTerminal() const;
    void close();
    void applyLineSettings();
    bool uploadLockedElsewhere() const;
    void requireOpen(PortOperation operation) const;
    /// A write that the system took only part of is the caller's error to see, not to retry.
    void requireWholeWrite(std::size_t taken, std::size_t wanted) const;
    [[noreturn]] void throwLastError(PortOperation operation) const;
    void updateLineSettings();
    int descriptor() const; // POSIX: the handle is a file descriptor

    std::string deviceName_;
    BaudRate baudRate_ = BaudRate::br9600;
    DataBits dataBits_ = DataBits::db8;
    Parity parity_ = Parity::paNone;
    StopBits stopBits_ = StopBits::sb1;
    /// A file descriptor, or a Windows HANDLE; kNoHandle while closed.
    std::intptr_t handle_ = kNoHandle;
    static constexpr std::intptr_t kNoHandle = -1;
};

/// Sets the Doser's line, in this order: 19200 baud, no parity, one stop bit, 8 data bits.
void useDoserLineSettings(SerialPort& port);

} // namespace serial
