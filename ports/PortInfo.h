#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ports {

/// A serial device as a person would recognise it: its path, and what the system knows of the
/// device behind it (all empty when the system knows nothing, as for a pseudo-terminal).
struct PortInfo {
    std::string path; ///< as listed: /dev/ttyUSB0, /dev/serial/by-id/usb-FTDI_..., COM3
    std::string
        node; ///< the device node the path leads to; the same node under two names is one device
    std::string description; ///< the product, e.g. "FT232R USB UART"
    std::string manufacturer;
    std::string serialNumber;
    std::optional<std::uint16_t> vendorId;
    std::optional<std::uint16_t> productId;

    bool isUsb() const { return vendorId.has_value() && productId.has_value(); }
    bool operator==(const PortInfo&) const = default;
};

/// "0403:6001" (vendor:product, four lower-case hexadecimal digits each); empty when not USB.
std::string usbIdentity(const PortInfo& port);

/// The port text that names this adapter by what it is: "usb:0403:6001", with ":" and the serial
/// number behind when it has one; empty when not USB.
std::string usbPortText(const PortInfo& port);

/// What is known of the device, in one line: description, maker, serial number and USB
/// identity, those that are known, separated by ", "; empty when nothing is known.
std::string describe(const PortInfo& port);

/// Whether a comes before b as a person orders names: runs of digits by their value (COM2
/// before COM10, ttyUSB9 before ttyUSB10), letters regardless of case; names a person sees as
/// equal ("COM02", "com2") in the order of their bytes.
bool naturalLess(std::string_view a, std::string_view b);

/// path as listed, with what systemPorts says of the node it leads to (nothing when they do
/// not know it).
PortInfo identifiedPort(const std::string& path, const std::vector<PortInfo>& systemPorts);

/// The serial ports the system itself knows, with what it knows of each: by udev or sysfs on
/// Linux (path and node are the device node), by its registry and its device manager on
/// Windows (path and node are the port's name, "COM3", sorted by naturalLess). Takes a few
/// milliseconds: the system is asked each time. Per system: PortListPosix.cpp, PortListWin.cpp.
std::vector<PortInfo> systemSerialPorts();

/// The ports to offer, in this order: the devices found in folder by name (findSerialDevices),
/// each with what systemPorts says of its node; then the ports of systemPorts that the names
/// missed (a Raspberry Pi's ttyAMA0, a real ttyS0); then the aliases a Raspberry Pi gives its
/// own serial ports (folder + "serial0", "serial1"). Nothing that is not a serial device node
/// (isSerialDeviceNode) is offered.
std::vector<PortInfo> listSerialPorts(const std::string& folder,
                                      const std::vector<PortInfo>& systemPorts);

/// The serial ports present now, as a port list offers them: listSerialPorts of the system's
/// device folder and the system's own ports.
std::vector<PortInfo> presentSerialPorts();

} // namespace ports
