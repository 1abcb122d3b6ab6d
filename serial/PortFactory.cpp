/*
 * Chooses a port implementation from a port text and wraps that choice in a port that can change
 * kind between opens. Opening builds a new object through makePort(). Reads, writes and the lock
 * then go through current(), which throws while nothing is open, so a null port_ is not
 * dereferenced. Closing keeps the object until the next open replaces it.
 */
#include "serial/PortFactory.h"

#include "serial/ComError.h"
#include "serial/NetAddress.h"
#include "serial/NetPort.h"
#include "serial/SerialPort.h"
#include "text/Translate.h"

namespace serial {

std::unique_ptr<Port> makePort(const std::string& text) {
    if (isNetPortText(text)) {
        return std::make_unique<NetPort>(text, kDoserLine);
    }
    auto port = std::make_unique<SerialPort>();
    port->SetDeviceName(text);
    useDoserLineSettings(*port);
    return port;
}

bool namesDeviceNode(std::string_view text) {
    return !isNetPortText(text);
}

void DevicePort::SetActive(bool active) {
    if (active == Active()) {
        return;
    }
    if (!active) {
        port_->SetActive(false);
        return;
    }
    // The old object is replaced only once makePort() has succeeded; if the open then throws,
    // port_ already holds the new port.
    port_ = makePort(deviceName_);
    port_->SetActive(true);
}

void DevicePort::SetDeviceName(const std::string& name) {
    if (Active() && name != deviceName_) {
        throw EComError(text::translate("SerialPort", kOpenPort), 0, deviceName_,
                        PortOperation::Setup);
    }
    deviceName_ = name;
}

Port& DevicePort::current(PortOperation operation) {
    if (!Active()) {
        throw EComError::closedPort(deviceName_, operation);
    }
    return *port_;
}

void DevicePort::WriteByte(std::uint8_t value) {
    current(PortOperation::Write).WriteByte(value);
}

void DevicePort::WriteAnsiString(std::string_view bytes) {
    current(PortOperation::Write).WriteAnsiString(bytes);
}

std::string DevicePort::ReadAnsiString() {
    return current(PortOperation::Read).ReadAnsiString();
}

void DevicePort::RenewIfEnded() {
    current(PortOperation::Open).RenewIfEnded();
}

void DevicePort::ConfirmDelivery() {
    current(PortOperation::Write).ConfirmDelivery();
}

void DevicePort::LockUpload() {
    current(PortOperation::Lock).LockUpload();
}

void DevicePort::UnlockUpload() noexcept {
    // Goes round current(), whose throw would end the program inside a noexcept function.
    if (port_) {
        port_->UnlockUpload();
    }
}

} // namespace serial
