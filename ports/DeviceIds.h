#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What Windows' device manager says of a port's adapter, read out of the texts it names its
// devices with (the port list on Windows reads them). Plain text work with no system call, so
// it is built for every system and the tests check it everywhere.
namespace ports {

struct UsbIds {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;

    bool operator==(const UsbIds&) const = default;
};

/// The USB vendor and product a hardware ID names ("USB\VID_0403&PID_6001&REV_0600",
/// "FTDIBUS\COMPORT&VID_0403&PID_6001"); nothing when it names none.
std::optional<UsbIds> usbIdsOfHardwareId(std::string_view hardwareId);

/// The adapter's serial number in a device instance ID: the last part of
/// "USB\VID_0403&PID_6001\A901S44C", or of "FTDIBUS\VID_0403+PID_6001+A901S44CA\0000" without
/// the letter FTDI's driver adds for the chip's port. Empty where Windows made the part up
/// itself because the adapter has no serial number (such a part holds "&").
std::string serialNumberOfInstanceId(std::string_view instanceId);

} // namespace ports
