#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ports {

/// Whether name fits mask, whose '*' stands for any run of characters and '?' for one; letters
/// regardless of case when ignoringCase.
bool fitsMask(std::string_view mask, std::string_view name, bool ignoringCase);

/// What a watched pattern names: the entries of a folder whose names fit a mask, the port names
/// of the system that fit it (no folder: "COM*" on Windows), or the adapters with a USB
/// identity. Names fit the mask as the system tells its names apart (kNamesIgnoreCase): as
/// written on Linux and macOS, whose device names differ by case; regardless of case on
/// Windows, whose do not ("com3" is COM3).
struct DevicePattern {
    std::string text;
    bool usb = false;
    std::string folder; ///< ends in "/", or empty
    std::string mask;   ///< the last part of the path: '*' any run of characters, '?' one
};

/// The pattern text is: a USB identity ("usb:VID:PID[:SERIAL]", not checked here), or the
/// folder before its last '/' and the mask after it.
DevicePattern devicePatternOf(const std::string& text);

/// A device present, by the name it was first found under and the node that name leads to.
struct PresentDevice {
    std::string path;
    std::string node;
};

/// Every device present that a pattern names, in the patterns' order, each once under the first
/// name found for it: an adapter is both /dev/ttyUSB0 and its link in /dev/serial/by-id/.
std::vector<PresentDevice> presentDevices(const std::vector<DevicePattern>& patterns);

/// The folders whose changes may bring devices the patterns name: the system's device folder
/// (where the system's device manager tells when a device is ready) for everything in it and
/// for USB identities, each pattern's own folder otherwise; each once.
std::vector<std::string> watchedFolders(const std::vector<DevicePattern>& patterns);

} // namespace ports
