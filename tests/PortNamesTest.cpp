/*
 * Checks the order of port names, the USB ids and serial numbers read from Windows' device texts,
 * and the list of ports present. The first two work on fixed tables and need no device. The last
 * runs against whatever is plugged into the machine, so it compares results with each other
 * instead of with fixed names. The tests share no state and can run in any order.
 */
#include "ports/DeviceIds.h"
#include "ports/PortInfo.h"
#include "ports/PortList.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace {

using ports::UsbIds;

// ---- The order a person expects ----

TEST(NaturalOrder, NumbersCountByValueAndLettersRegardlessOfCase) {
    // Names that differ only in zeros or case still have fixed places: COM02, then COM2, then
    // com2.
    const std::vector<std::string> expected = {"COM1",    "COM02",    "COM2",     "com2",   "COM9",
                                               "COM10",   "COM11",    "COM99",    "COM100", "ttyS2",
                                               "ttyUSB2", "ttyUSB10", "ttyUSB10a"};
    std::vector<std::string> names = expected;
    // Starting from the exact reverse leaves no pair in its right order beforehand.
    std::reverse(names.begin(), names.end());
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return ports::naturalLess(a, b); });
    EXPECT_EQ(names, expected);
}

TEST(NaturalOrder, IsAStrictOrderEvenBetweenNamesAPersonSeesAsEqual) {
    const std::pair<std::string, std::string> rows[] = {
        {"COM02", "COM2"}, {"COM2", "com2"}, {"", "0"}, {"COM", "COM0"}, {"a9", "a00010"}};
    for (const auto& [a, b] : rows) {
        // Exactly one direction may be true. With neither, a sort could leave the pair either way
        // round; with both, std::sort's behaviour would be undefined.
        EXPECT_NE(ports::naturalLess(a, b), ports::naturalLess(b, a)) << a << " " << b;
        EXPECT_FALSE(ports::naturalLess(a, a)) << a;
    }
    // Digit runs too long for ordinary integer types must still compare by value; the left number
    // is smaller because it has fewer digits, although 9 sorts after 1.
    EXPECT_TRUE(ports::naturalLess("COM99999999999999999999", "COM100000000000000000000"));
}

// ---- Windows' device texts ----

struct HardwareIdRow {
    // expected is empty when the text does not yield both a vendor and a product.
    std::string hardwareId;
    std::optional<UsbIds> expected;
};

TEST(WindowsDeviceIds, UsbIdentityOfAHardwareId) {
    // Both ids must stand as fields of their own with four hexadecimal digits, in either case; the
    // bus named in front may differ, and further fields are ignored.
    const HardwareIdRow rows[] = {
        {"USB\\VID_0403&PID_6001&REV_0600", UsbIds{0x0403, 0x6001}},
        {"FTDIBUS\\COMPORT&VID_0403&PID_6015", UsbIds{0x0403, 0x6015}},
        {"USB\\VID_2341&PID_0043&MI_00", UsbIds{0x2341, 0x0043}},
        {"usb\\vid_10c4&pid_ea60", UsbIds{0x10c4, 0xea60}},
        {"ACPI\\PNP0501", std::nullopt},
        {"USB\\VID_0403", std::nullopt},           // no product
        {"USB\\VID_04G3&PID_6001", std::nullopt},  // no hexadecimal number
        {"USB\\VID_040&PID_6001", std::nullopt},   // too short
        {"USB\\XVID_0403&PID_6001", std::nullopt}, // not a field of its own
        {"", std::nullopt},
    };
    for (const HardwareIdRow& row : rows) {
        EXPECT_EQ(ports::usbIdsOfHardwareId(row.hardwareId), row.expected) << row.hardwareId;
    }
}

TEST(WindowsDeviceIds, SerialNumberOfAnInstanceId) {
    // In an FTDIBUS text the serial number is followed by one more letter, which is dropped:
    // A901S44CA gives A901S44C and FT1234B gives FT1234.
    const std::pair<std::string, std::string> rows[] = {
        {"USB\\VID_0403&PID_6001\\A901S44C", "A901S44C"},
        {"FTDIBUS\\VID_0403+PID_6001+A901S44CA\\0000", "A901S44C"},
        {"FTDIBUS\\VID_0403+PID_6010+FT1234B\\0000", "FT1234"},
        {"USB\\VID_2341&PID_0043&MI_00\\6&2C8F0F2A&0&0000", ""}, // made up by Windows
        {"ACPI\\PNP0501\\1", ""},
        {"FTDIBUS\\VID_0403+PID_6001", ""},
        {"", ""},
    };
    for (const auto& [instanceId, serialNumber] : rows) {
        EXPECT_EQ(ports::serialNumberOfInstanceId(instanceId), serialNumber) << instanceId;
    }
}

// ---- The ports present ----

// Whatever is plugged in here: the list is the system folder's list, and each port on it is a
// device node.
TEST(PresentSerialPorts, AreTheSystemFoldersListOfDeviceNodes) {
    const std::vector<ports::PortInfo> present = ports::presentSerialPorts();
    EXPECT_EQ(present,
              ports::listSerialPorts(ports::kSystemDeviceFolder, ports::systemSerialPorts()));
    // With no serial port on the machine this loop checks nothing, and only the comparison of the
    // two lists remains.
    for (const ports::PortInfo& port : present) {
        EXPECT_TRUE(ports::isSerialDeviceNode(port.path)) << port.path;
        EXPECT_EQ(port.node, ports::deviceNodeOf(port.path)) << port.path;
    }
}

} // namespace
