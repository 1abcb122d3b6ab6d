#pragma once

#include "serial/ComError.h"
#include "serial/Port.h"

#include <string>

namespace serial {

enum class BaudRate { br9600, br19200, br38400, br57600, br115200 };
enum class DataBits { db5, db6, db7, db8 };
enum class Parity { paNone, paOdd, paEven };
enum class StopBits { sb1, sb2 };

/// A serial device node driven through the POSIX terminal interface: opened non-blocking,
/// raw and 8-bit transparent, without flow control, without claiming exclusive use, and
/// without restoring earlier settings on close (the device and other tools rely on that).
/// An open discards what waits in the device's queues, unless a ZelmFlash upload holds it.
/// Reads and writes never wait. Every failure throws EComError.
class SerialPort : public Port {
public:
    SerialPort() = default;
    ~SerialPort() override; // closes an open port and ignores a failing close
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    bool Active() const override { return fd_ >= 0; }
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

    /// flock(LOCK_EX | LOCK_NB) on the open device; another holder gives EComError
    /// "Another ZelmFlash upload is using <device>".
    void LockUpload() override;
    void UnlockUpload() noexcept override;

private:
    void open();
    void refuseSessionTerminal() const;
    void close();
    void applyLineSettings();
    bool uploadLockedElsewhere() const;
    void requireOpen(PortOperation operation) const;
    [[noreturn]] void throwLastError(PortOperation operation) const;
    void updateLineSettings();

    std::string deviceName_;
    BaudRate baudRate_ = BaudRate::br9600;
    DataBits dataBits_ = DataBits::db8;
    Parity parity_ = Parity::paNone;
    StopBits stopBits_ = StopBits::sb1;
    int fd_ = -1;
};

/// Sets the Doser's line, in this order: 19200 baud, no parity, one stop bit, 8 data bits.
void useDoserLineSettings(SerialPort& port);

} // namespace serial
