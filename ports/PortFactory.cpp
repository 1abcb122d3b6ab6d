/*
 * Makes the port object that fits a text and wraps it in DevicePort, whose device can change
 * between opens. Opening builds a fresh port from the current name, and the other calls are passed
 * on to it. Closing keeps the old object until the next open replaces it.
 */
#include "ports/PortFactory.h"

#include "net/NetAddress.h"
#include "net/NetPort.h"
#include "serial/ComError.h"
#include "serial/SerialPort.h"
#include "text/Translate.h"

namespace ports {

std::unique_ptr<serial::Port> makePort(const std::string& text) {
    if (net::isNetPortText(text)) {
        return std::make_unique<net::NetPort>(text, serial::kDoserLine);
    }
    // Whatever isNetPortText does not claim is taken as a device name. The port is returned
    // unopened.
    auto port = std::make_unique<serial::SerialPort>();
    port->SetDeviceName(text);
    serial::useDoserLineSettings(*port);
    return port;
}

void DevicePort::SetActive(bool active) {
    if (active == Active()) {
        return;
    }
    if (!active) {
        port_->SetActive(false);
        return;
    }
    // If makePort throws, the former port stays in place; if the open throws, the new one stays.
    port_ = makePort(deviceName_);
    port_->SetActive(true);
}

void DevicePort::SetDeviceName(const std::string& name) {
    // Setting the same name again is allowed while open. A new name takes effect at the next open.
    if (Active() && name != deviceName_) {
        throw serial::EComError(text::translate("SerialPort", serial::kOpenPort), 0, deviceName_,
                                serial::PortOperation::Setup);
    }
    deviceName_ = name;
}

// The reference holds only until the next open, which destroys this port.
serial::Port& DevicePort::current(serial::PortOperation operation) {
    if (!Active()) {
        throw serial::EComError::closedPort(deviceName_, operation);
    }
    return *port_;
}

void DevicePort::WriteByte(std::uint8_t value) {
    current(serial::PortOperation::Write).WriteByte(value);
}

void DevicePort::WriteAnsiString(std::string_view bytes) {
    current(serial::PortOperation::Write).WriteAnsiString(bytes);
}

std::string DevicePort::ReadAnsiString() {
    return current(serial::PortOperation::Read).ReadAnsiString();
}

std::string DevicePort::readWithin(std::uint32_t timeoutMs) {
    return current(serial::PortOperation::Read).readWithin(timeoutMs);
}

// A closed port answers false here instead of throwing.
bool DevicePort::requestLowLatency() {
    return Active() && port_->requestLowLatency();
}

void DevicePort::renewIfEnded() {
    current(serial::PortOperation::Open).renewIfEnded();
}

void DevicePort::confirmDelivery() {
    current(serial::PortOperation::Write).confirmDelivery();
}

void DevicePort::lockUpload() {
    current(serial::PortOperation::Lock).lockUpload();
}

// Does not use current(), whose throw would end the program in a noexcept function. It asks for
// port_ rather than Active(), so the call also reaches a port closed since it was locked.
void DevicePort::unlockUpload() noexcept {
    if (port_) {
        port_->unlockUpload();
    }
}

} // namespace ports
