/*
 * Switches the port on and off, keeps its line settings and reports refused or incomplete
 * operations as EComError. Each settings setter stores its value, then goes through
 * updateLineSettings(), which touches the device only while the port is open.
 */
#include "serial/SerialPort.h"

#include "serial/TerminalDevice.h"
#include "text/Translate.h"

namespace serial {

void SerialPort::SetActive(bool active) {
    if (active && !Active()) {
        open();
    } else if (!active && Active()) {
        close();
    }
}

void SerialPort::SetDeviceName(const std::string& name) {
    // Setting the current name again is accepted on an open port; a different one throws and
    // leaves deviceName_ unchanged.
    if (Active() && name != deviceName_) {
        throw EComError(text::translate("SerialPort", kOpenPort), 0, deviceName_,
                        PortOperation::Setup);
    }
    deviceName_ = name;
}

void SerialPort::SetBaudRate(BaudRate value) {
    baudRate_ = value;
    updateLineSettings();
}

void SerialPort::SetDataBits(DataBits value) {
    dataBits_ = value;
    updateLineSettings();
}

void SerialPort::SetParity(Parity value) {
    parity_ = value;
    updateLineSettings();
}

void SerialPort::SetStopBits(StopBits value) {
    stopBits_ = value;
    updateLineSettings();
}

void SerialPort::updateLineSettings() {
    if (Active()) {
        try {
            applyLineSettings();
        } catch (EComError& error) {
            // Caught by reference, so the bare throw passes on this same error with its operation
            // changed.
            error.operation = PortOperation::Setup;
            throw;
        }
    }
}

void SerialPort::requireOpen(PortOperation operation) const {
    if (!Active()) {
        throw EComError::closedPort(deviceName_, operation);
    }
}

void SerialPort::requireWholeWrite(std::size_t taken, std::size_t wanted) const {
    // With 3 of 10 bytes taken, the message reads "Write sent 3 instead of 10 bytes".
    if (taken != wanted) {
        throw EComError(
            text::fill(text::translate("SerialPort", "Write sent %1 instead of %2 bytes"),
                       {std::to_string(taken), std::to_string(wanted)}),
            0, deviceName_, PortOperation::Write);
    }
}

void SerialPort::WriteByte(std::uint8_t value) {
    const char byte = static_cast<char>(value);
    WriteAnsiString(std::string_view(&byte, 1));
}

bool SerialPort::requestLowLatency() {
    // A closed port gives false before handle_ is used.
    return Active() && askLowLatency(handle_);
}

// On an open port each call applies the settings at once, so the line passes through intermediate
// combinations.
void useDoserLineSettings(SerialPort& port) {
    port.SetBaudRate(kDoserLine.baudRate);
    port.SetParity(kDoserLine.parity);
    port.SetStopBits(kDoserLine.stopBits);
    port.SetDataBits(kDoserLine.dataBits);
}

} // namespace serial
