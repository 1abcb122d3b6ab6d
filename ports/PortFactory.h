#pragma once

#include "ports/PortChoice.h"
#include "serial/ComError.h"
#include "serial/Port.h"

#include <memory>
#include <string>
#include <string_view>

namespace ports {

/// The port a port text names, closed, set for the Doser's line: a device node path gives a
/// SerialPort, socket://HOST:PORT and rfc2217://HOST:PORT a NetPort. The one place where a
/// port text is told apart; a new kind of port text is added here. Throws EComError for a
/// text of a known kind that is malformed.
std::unique_ptr<serial::Port> makePort(const std::string& text);

/// The port a text names, chosen anew by each open: the window's and the command line's port.
/// Renaming it is refused while it is open, as on a SerialPort.
class DevicePort : public serial::Port {
public:
    DevicePort() = default;
    explicit DevicePort(std::string deviceName) : deviceName_(std::move(deviceName)) {}
    /// The port of the device a connection was chosen for.
    explicit DevicePort(const Connection& connection) : deviceName_(connection.device) {}

    bool Active() const override { return port_ && port_->Active(); }
    void SetActive(bool active) override;
    const std::string& DeviceName() const override { return deviceName_; }
    void SetDeviceName(const std::string& name);

    void WriteByte(std::uint8_t value) override;
    void WriteAnsiString(std::string_view bytes) override;
    std::string ReadAnsiString() override;
    std::string readWithin(std::uint32_t timeoutMs) override;
    bool requestLowLatency() override;
    void renewIfEnded() override;
    std::uint32_t deliveryWaitMs() const override { return Active() ? port_->deliveryWaitMs() : 0; }
    void confirmDelivery() override;
    bool lineSettingsApplied() const override { return !port_ || port_->lineSettingsApplied(); }
    void lockUpload() override;
    void unlockUpload() noexcept override;

private:
    /// The open port, or the one that was open last (which then reports the closed port).
    serial::Port& current(serial::PortOperation operation);

    std::string deviceName_;
    std::unique_ptr<serial::Port> port_;
};

} // namespace ports
